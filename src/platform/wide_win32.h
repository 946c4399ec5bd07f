// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// UTF-8 to UTF-16 and back, for the Windows API. Windows only.
#ifndef VANTIL_PLATFORM_WIDE_WIN32_H
#define VANTIL_PLATFORM_WIDE_WIN32_H

#include <string>

namespace wide {

std::wstring fromUtf8(const std::string &text);
std::string toUtf8(const std::wstring &text);

} // namespace wide

#endif
