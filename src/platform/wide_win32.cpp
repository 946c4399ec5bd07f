// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "wide_win32.h"

#include <windows.h>

namespace wide {

std::wstring fromUtf8(const std::string &text)
{
    // The API fails on a length of 0, so empty text never reaches it.
    if (text.empty())
        return std::wstring();
    // With an output size of 0 this only measures, in UTF-16 units; the explicit input length
    // keeps a terminator out of the count.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &result[0], length);
    return result;
}

std::string toUtf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    // Measured in bytes here: U+20AC is one unit but three bytes.
    const int length = WideCharToMultiByte(
        CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(length), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, text.data(), int(text.size()), &result[0], length, nullptr, nullptr);
    return result;
}

} // namespace wide
