// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The locale's character set through iconv. It is read from the environment (LC_ALL,
// LC_CTYPE, LANG) on each call rather than from the process's global locale, so that it does
// not depend on who called setlocale() first.
#include "ansi.h"

#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>

namespace {

std::size_t utf8SequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

std::string localeCharset()
{
    locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
    if (!locale)
        locale = newlocale(LC_CTYPE_MASK, "C", locale_t(nullptr));
    const std::string charset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return charset;
}

} // namespace

namespace ansi {

bool encode(const std::string &utf8, std::string *encoded, std::string *error)
{
    const std::string charset = localeCharset();
    iconv_t converter = iconv_open(charset.c_str(), "UTF-8");
    if (converter == iconv_t(-1)) {
        *error = "the character set " + charset + " is not known to iconv";
        return false;
    }

    // No 8-bit character set takes more than four bytes for one UTF-8 character.
    std::string out(utf8.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    std::size_t inLeft = utf8.size();
    char *to = &out[0];
    std::size_t toLeft = out.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &to, &toLeft);
    const int reason = errno;
    iconv_close(converter);

    if (result == std::size_t(-1)) {
        if (reason == EILSEQ || reason == EINVAL) {
            const std::size_t at = std::size_t(in - utf8.data());
            const std::string character
                = utf8.substr(at, utf8SequenceLength(static_cast<unsigned char>(utf8[at])));
            *error = "the character \"" + character + "\" cannot be written in the character set "
                + charset;
        } else {
            *error = "the text cannot be converted to the character set " + charset;
        }
        return false;
    }
    out.resize(out.size() - toLeft);
    *encoded = std::move(out);
    return true;
}

} // namespace ansi
