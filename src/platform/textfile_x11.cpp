/*
 * Appends a block of bytes to a file with a single write, and cuts a regular file back when that
 * write falls short.
 */
#include "textfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile {

bool append(const std::string &path, const std::string &bytes, std::string *error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd == -1) {
        *error = std::strerror(errno);
        return false;
    }

    // The size must be read before the write: if 30 of 50 bytes land after 100, ftruncate()
    // returns to 100.
    struct stat before;
    const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    const int reason = errno;
    const bool complete = written >= 0 && std::size_t(written) == bytes.size();
    if (!complete) {
        *error = written < 0 ? std::strerror(reason)
                             : "only " + std::to_string(written) + " of "
                + std::to_string(bytes.size()) + " bytes could be written";
        // A device such as /dev/full has no size to go back to.
        if (regular)
            (void)ftruncate(fd, before.st_size);
    }
    // close() may report a delayed write error; after a failed write, the first message stays.
    if (close(fd) != 0 && complete) {
        *error = std::strerror(errno);
        return false;
    }
    return complete;
}

} // namespace textfile
