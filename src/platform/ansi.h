// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Text in the system's default 8-bit character set: Windows' ANSI code page, or the
// character set of the locale on Linux.
#ifndef VANTIL_PLATFORM_ANSI_H
#define VANTIL_PLATFORM_ANSI_H

#include <string>

namespace ansi {

// Converts UTF-8 text. Where the character set cannot represent a character, nothing is
// made up for it (no '?', no look-alike): the conversion fails and *error names the
// character and the character set.
bool encode(const std::string &utf8, std::string *encoded, std::string *error);

} // namespace ansi

#endif
