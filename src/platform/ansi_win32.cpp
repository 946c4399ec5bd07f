// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The ANSI code page through WideCharToMultiByte. WC_NO_BEST_FIT_CHARS keeps Windows from
// writing a look-alike (a plain "e" for "ė"), and the used-default flag tells where it wrote
// '?' instead. Neither flag is allowed with CP_UTF8, which the ANSI code page is on systems
// set to use UTF-8 (65001); there invalid input is the only failure.
#include "ansi.h"

#include "wide_win32.h"

#include <windows.h>

namespace {

bool toCodePage(UINT codePage, const std::wstring &text, std::string *out)
{
    if (text.empty()) {
        out->clear();
        return true;
    }
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL *usedDefaultFlag = utf8 ? nullptr : &usedDefault;
    const int length = WideCharToMultiByte(
        codePage, flags, text.data(), int(text.size()), nullptr, 0, nullptr, usedDefaultFlag);
    if (length == 0 || usedDefault)
        return false;
    out->assign(std::size_t(length), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), &(*out)[0], length, nullptr,
        usedDefaultFlag);
    return !usedDefault;
}

} // namespace

namespace ansi {

bool encode(const std::string &utf8, std::string *encoded, std::string *error)
{
    const UINT codePage = GetACP();
    const std::wstring text = wide::fromUtf8(utf8);
    if (toCodePage(codePage, text, encoded))
        return true;

    // Name the first character that failed: worth the second pass only on this path.
    std::string ignored;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t length = IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() ? 2 : 1;
        const std::wstring character = text.substr(i, length);
        if (!toCodePage(codePage, character, &ignored)) {
            *error = "the character \"" + wide::toUtf8(character)
                + "\" cannot be written in code page " + std::to_string(codePage);
            return false;
        }
        i += length - 1;
    }
    *error = "the text cannot be written in code page " + std::to_string(codePage);
    return false;
}

} // namespace ansi
