// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "textfile.h"

#include "wide_win32.h"

#include <windows.h>

namespace {

std::string systemMessage(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    LocalFree(text);
    while (!message.empty()
        && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '
            || message.back() == L'.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : wide::toUtf8(message);
}

} // namespace

namespace textfile {

bool append(const std::string &path, const std::string &bytes, std::string *error)
{
    // Others may read the file meanwhile, but not write it: the cut-back below must not take
    // away what another program appended.
    const std::wstring widePath = wide::fromUtf8(path);
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = systemMessage(GetLastError());
        return false;
    }
    // OPEN_ALWAYS says ERROR_ALREADY_EXISTS when it opened a file that was there; read now,
    // since every later call may overwrite it.
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;

    // Each step's failure is taken from that step, not from whatever ran after it.
    DWORD reason = ERROR_SUCCESS;
    LARGE_INTEGER before = {};
    LARGE_INTEGER zero = {};
    DWORD written = 0;
    if (!GetFileSizeEx(file, &before) || !SetFilePointerEx(file, zero, nullptr, FILE_END)
        || !WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr))
        reason = GetLastError();
    bool complete = reason == ERROR_SUCCESS && written == bytes.size();
    if (!complete) {
        *error = reason != ERROR_SUCCESS ? systemMessage(reason)
                                         : "only " + std::to_string(written) + " of "
                + std::to_string(bytes.size()) + " bytes could be written";
        if (!created && SetFilePointerEx(file, before, nullptr, FILE_BEGIN))
            SetEndOfFile(file);
    }
    if (!CloseHandle(file) && complete) {
        *error = systemMessage(GetLastError());
        complete = false;
    }
    // A failed export leaves the folder as it was: no empty file of ours stays behind.
    if (!complete && created)
        DeleteFileW(widePath.c_str());
    return complete;
}

} // namespace textfile
