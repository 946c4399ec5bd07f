// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Prints what Windows reads of an executable's description, as Explorer's Properties and
// Task Manager get it: the strings of its version resource (US English, Unicode), its
// fixed file version, then its manifest as it is embedded.
//   fileinfo.exe PATH
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// UTF-16 to UTF-8, for the test's shell.
std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], size, nullptr, nullptr);
    return result;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 2)
        return 2;
    const wchar_t *path = argv[1];

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) {
        std::printf("no version resource\n");
        return 1;
    }
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return 1;
    const wchar_t *names[] = { L"FileDescription", L"ProductName", L"CompanyName",
        L"LegalCopyright", L"FileVersion", L"ProductVersion", L"OriginalFilename" };
    for (const wchar_t *name : names) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        wchar_t *value = nullptr;
        UINT length = 0;
        const bool found
            = VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void **>(&value), &length)
            && value;
        std::printf("%s: %s\n", utf8(name).c_str(), found ? utf8(value).c_str() : "(none)");
    }
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed) {
        std::printf("fixed version: %u.%u.%u.%u\n", unsigned(HIWORD(fixed->dwFileVersionMS)),
            unsigned(LOWORD(fixed->dwFileVersionMS)), unsigned(HIWORD(fixed->dwFileVersionLS)),
            unsigned(LOWORD(fixed->dwFileVersionLS)));
    }

    // Loaded as data only: nothing of it runs.
    const HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC manifest
        = module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    if (!manifest) {
        std::printf("no manifest\n");
        return 1;
    }
    const HGLOBAL loaded = LoadResource(module, manifest);
    const auto *bytes = static_cast<const char *>(LockResource(loaded));
    std::fwrite(bytes, 1, SizeofResource(module, manifest), stdout);
    FreeLibrary(module);
    return 0;
}
