// Standard output on Linux: stdio's stream, line-buffered on a terminal and block-buffered
// into a pipe or a file, flushed by exit().
#include "output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum class State { Open, Absent, Failed };
State state = State::Open;

bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace

namespace output {

void reserve()
{
    // A closed 0, 1 or 2 would be handed to the next open(): the X connection or the
    // export file would then receive the colour lines, or error messages.
    for (int fd = 0; fd <= 2; ++fd) {
        if (isOpen(fd))
            continue;
        if (fd == STDOUT_FILENO)
            state = State::Absent;
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null != -1 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    // A pipe whose reader has gone then fails the write with EPIPE instead of ending us.
    std::signal(SIGPIPE, SIG_IGN);
}

void writeLines(
    const char *first, std::size_t firstLength, const char *second, std::size_t secondLength)
{
    if (state != State::Open)
        return;
    std::fwrite(first, 1, firstLength, stdout);
    std::fputc('\n', stdout);
    std::fwrite(second, 1, secondLength, stdout);
    std::fputc('\n', stdout);
    // With block buffering the error shows on the write that flushes; it sticks to the stream.
    if (std::ferror(stdout)) {
        const int error = errno;
        state = State::Failed;
        std::fprintf(stderr, "vantil: standard output: %s; no more colour lines are written\n",
            std::strerror(error));
    }
}

} // namespace output
