// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The parts of the path rules that every platform shares.
#include "paths.h"

namespace paths {

// The result is plain text: nothing is normalized and the disk is not consulted. The emptiness
// test comes first because back() on an empty string is undefined.
std::string join(const std::string &dir, const std::string &name)
{
    if (!dir.empty() && isSeparator(dir.back()))
        return dir + name;
    return dir + separator + name;
}

// A variable counts once it is set, even to an empty string, so an empty HOME still ends the
// search.
std::optional<std::string> homeDirectory()
{
    if (auto home = environment("HOME"))
        return home;
    if (auto profile = environment("USERPROFILE"))
        return profile;
    // HOMEPATH carries no drive, so "C:" and "\Users\me" become "C:\Users\me".
    if (auto homePath = environment("HOMEPATH"))
        return environment("HOMEDRIVE").value_or(std::string()) + *homePath;
    return std::nullopt;
}

std::string exportFilePath()
{
    const std::string folder = homeDirectory().value_or("~") + separator + "Desktop";
    return folder + separator + "exportColor.txt";
}

std::string parentDirectory(const std::string &path)
{
    // A root keeps its separator: "/" on Linux, "C:\" on Windows.
    std::size_t root = 0;
    if (separator == '\\' && path.size() >= 3 && path[1] == ':' && isSeparator(path[2]))
        root = 3;
    else if (!path.empty() && isSeparator(path[0]))
        root = 1;

    // Three passes drop trailing separators, the last component, then the separators before it:
    // "/usr/bin/" shrinks from 9 characters to 8, 5 and 4, leaving "/usr". None goes below root,
    // and a bare name gives an empty string.
    std::size_t end = path.size();
    while (end > root && isSeparator(path[end - 1]))
        --end;
    while (end > root && !isSeparator(path[end - 1]))
        --end;
    while (end > root && isSeparator(path[end - 1]))
        --end;
    return path.substr(0, end);
}

// The package rule: see paths.h.
std::optional<std::string> packageResourceDirectory()
{
    const std::string executable = executablePath();
    // Without this return, an empty path would have empty parents and join() would look for
    // "/share/vantil" on Linux.
    if (executable.empty())
        return std::nullopt;
    const std::string prefix = parentDirectory(parentDirectory(executable));
    const std::string resources = join(join(prefix, "share"), "vantil");
    if (!isDirectory(resources))
        return std::nullopt;
    return resources;
}

std::string resourcePath(const std::string &name)
{
    if (auto resources = packageResourceDirectory())
        return join(*resources, name);
    return join(currentDirectory(), name);
}

} // namespace paths
