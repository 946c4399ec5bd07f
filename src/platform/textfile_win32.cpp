#include "textfile.h"

#include "wide.h"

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
    const HANDLE file = CreateFileW(wide::fromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = systemMessage(GetLastError());
        return false;
    }

    LARGE_INTEGER before = {};
    LARGE_INTEGER zero = {};
    const bool measured = GetFileSizeEx(file, &before) != 0;
    bool complete = measured && SetFilePointerEx(file, zero, nullptr, FILE_END);
    DWORD written = 0;
    if (complete)
        complete = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr)
            && written == bytes.size();
    if (!complete) {
        const DWORD reason = GetLastError();
        *error = reason != ERROR_SUCCESS ? systemMessage(reason)
                                         : "only " + std::to_string(written) + " of "
                + std::to_string(bytes.size()) + " bytes could be written";
        if (measured && SetFilePointerEx(file, before, nullptr, FILE_BEGIN))
            SetEndOfFile(file);
    }
    CloseHandle(file);
    return complete;
}

} // namespace textfile
