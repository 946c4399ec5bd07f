// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Appending to a text file, all or nothing.
#ifndef VANTIL_PLATFORM_TEXTFILE_H
#define VANTIL_PLATFORM_TEXTFILE_H

#include <string>

namespace textfile {

// Appends bytes at the end of the file at path in one write, creating the file but never a
// folder. Where the write fails or falls short, the file is cut back to the size it had, so
// that it never holds part of the bytes. It never waits on the file: where the open or the
// write cannot be done at once (a FIFO without a reader, a full pipe), it fails. On failure
// *error holds the system's reason.
bool append(const std::string &path, const std::string &bytes, std::string *error);

} // namespace textfile

#endif
