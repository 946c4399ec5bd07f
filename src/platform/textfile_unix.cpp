// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "textfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens path for appending and tells whether this call created it. An existing file is
// opened as it is; only a missing one is created, with O_EXCL, so that "created" is never a
// guess where another program makes the file at the same moment.
//
// The export runs on the GUI thread, so nothing here may wait: O_NONBLOCK makes a FIFO that
// no program reads fail at once (ENXIO) instead of waiting in open() for a reader for ever,
// and a write that a pipe or device cannot take now fail (EAGAIN) instead of waiting for
// room. A regular file ignores it.
int openForAppend(const std::string &path, bool *created)
{
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    for (;;) {
        int fd = open(path.c_str(), flags);
        if (fd != -1 || errno != ENOENT) {
            *created = false;
            return fd;
        }
        fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd != -1 || errno != EEXIST) {
            *created = fd != -1;
            return fd;
        }
    }
}

} // namespace

namespace textfile {

bool append(const std::string &path, const std::string &bytes, std::string *error)
{
    bool created = false;
    const int fd = openForAppend(path, &created);
    if (fd == -1) {
        *error = std::strerror(errno);
        return false;
    }

    struct stat before;
    const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    const int reason = errno;
    bool complete = written >= 0 && std::size_t(written) == bytes.size();
    if (!complete) {
        *error = written < 0 ? std::strerror(reason)
                             : "only " + std::to_string(written) + " of "
                + std::to_string(bytes.size()) + " bytes could be written";
        // A device such as /dev/full has no size to go back to.
        if (regular && !created)
            (void)ftruncate(fd, before.st_size);
    }
    if (close(fd) != 0 && complete) {
        *error = std::strerror(errno);
        complete = false;
    }
    // A failed export leaves the folder as it was: no empty file of ours stays behind.
    if (!complete && created)
        unlink(path.c_str());
    return complete;
}

} // namespace textfile
