// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Paths on Linux: bytes as the file system keeps them.
#include "paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace paths {

const char separator = '/';

bool isSeparator(char c)
{
    return c == '/';
}

std::optional<std::string> environment(const char *name)
{
    // The value is copied, so the result does not change if the environment is modified later.
    if (const char *value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

std::string currentDirectory()
{
    std::vector<char> buffer(4096);
    // ERANGE means the buffer is too small, the one failure that doubling can cure; any other ends
    // the loop with an empty string.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

std::string executablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        // readlink cuts a long path silently and writes no terminating null, so a completely
        // filled buffer may hold a cut path and is retried at twice the size.
        if (std::size_t(length) < buffer.size())
            return std::string(buffer.data(), std::size_t(length));
        buffer.resize(buffer.size() * 2);
    }
}

bool isDirectory(const std::string &path)
{
    struct stat status;
    // stat follows symbolic links, so a link to a directory counts as one.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace paths
