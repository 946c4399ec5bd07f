// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Where the program's files are: the working directory, the home directory as the
// environment gives it, and the paths made from them.
//
// Paths are 8-bit strings as the platform's file functions take them: the bytes of the
// file system on Linux, UTF-8 on Windows (converted to and from UTF-16 at the API).
#ifndef VANTIL_PLATFORM_PATHS_H
#define VANTIL_PLATFORM_PATHS_H

#include <optional>
#include <string>

namespace paths {

// The platform's own separator: a backslash on Windows, a slash elsewhere.
extern const char separator;

bool isSeparator(char c);

// dir and name with one separator between them, none added where dir already ends in one
// (so a root directory gives "/vantil.png" or "C:\vantil.png").
std::string join(const std::string &dir, const std::string &name);

// The value of an environment variable; nothing if it is not set.
std::optional<std::string> environment(const char *name);

// The absolute path of the working directory at the time of the call; empty if it
// cannot be obtained (removed, or beyond the platform's path length).
std::string currentDirectory();

// The absolute path of the running program's executable; empty if it cannot be obtained.
std::string executablePath();

// True if path names an existing directory.
bool isDirectory(const std::string &path);

// The folder that holds path's last component ("/usr/bin" for "/usr/bin/vantil"; a root
// stays itself).
std::string parentDirectory(const std::string &path);

// The resource directory of the installed package, where the program runs from one. This is
// the one rule by which the program knows it runs from its package: the folder share/vantil
// beside the folder of its executable (/usr/share/vantil for /usr/bin/vantil, or the same
// inside an unpacked package or a Windows tree wherever it lies). It needs no configuration;
// nothing if that folder does not exist, as in the build tree (build/bin, no build/share).
std::optional<std::string> packageResourceDirectory();

// HOME, else USERPROFILE, else HOMEDRIVE (or nothing) followed by HOMEPATH; nothing if
// none of them is set.
std::optional<std::string> homeDirectory();

// The home directory, then "Desktop", then "exportColor.txt", each after one separator and
// with no other change. Without a home directory the folder part stays "~" + separator +
// "Desktop", a path relative to the working directory.
std::string exportFilePath();

// Where a file of the program's resources is loaded from: the package's resource directory
// where the program runs from its package, else the working directory at the time of the
// call; joined with name. Whether the file exists is not asked.
std::string resourcePath(const std::string &name);

} // namespace paths

#endif
