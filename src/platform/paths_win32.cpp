// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Paths on Windows: the wide API, with UTF-8 on our side of it.
#include "paths.h"

#include "wide_win32.h"

#include <windows.h>

#include <vector>

namespace paths {

const char separator = '\\';

bool isSeparator(char c)
{
    // Windows takes either; a drive root such as "C:\" or "C:/" already ends in one.
    return c == '\\' || c == '/';
}

std::optional<std::string> environment(const char *name)
{
    const std::wstring wideName = wide::fromUtf8(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                        : std::optional<std::string>("");
    std::vector<wchar_t> value(size);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    return wide::toUtf8(std::wstring(value.data(), length));
}

std::string currentDirectory()
{
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return std::string();
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetCurrentDirectoryW(size, buffer.data());
    return wide::toUtf8(std::wstring(buffer.data(), length));
}

std::string executablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            return wide::toUtf8(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

bool isDirectory(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(wide::fromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace paths
