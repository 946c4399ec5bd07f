// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Standard output on Linux: one write() per reading, straight to descriptor 1, after poll()
// has reported that it can take it. Nothing is buffered in the program, so nothing is lost or
// torn when the program ends. Descriptor 1 is never made non-blocking: its open file
// description is shared with the shell and the other programs of a pipeline.
#include "output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

enum class State { Open, Absent, Failed };
State state = State::Open;

bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

void fail(int error)
{
    state = State::Failed;
    std::fprintf(stderr, "vantil: standard output: %s; no more colour lines are written\n",
        std::strerror(error));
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

bool ready()
{
    if (state != State::Open)
        return true;
    // A regular file and a terminal always poll writable; a pipe, a FIFO or a socket only
    // with room for at least PIPE_BUF bytes, which a pair of lines is far below. An error
    // or a hang-up counts as ready too: the write then reports it.
    pollfd out = { STDOUT_FILENO, POLLOUT, 0 };
    int result;
    do
        result = poll(&out, 1, 0);
    while (result == -1 && errno == EINTR);
    return result != 0;
}

void writeLines(
    const char *first, std::size_t firstLength, const char *second, std::size_t secondLength)
{
    if (state != State::Open)
        return;
    // "rgb(255,255,255)\n#ffffff\n" is 25 bytes; the room is for any lengths the caller has.
    char pair[64];
    if (firstLength + secondLength + 2 > sizeof pair)
        return;
    std::memcpy(pair, first, firstLength);
    pair[firstLength] = '\n';
    std::memcpy(pair + firstLength + 1, second, secondLength);
    pair[firstLength + 1 + secondLength] = '\n';

    // One write: a pipe takes a write of at most PIPE_BUF bytes whole or not at all. A file
    // or a terminal may take less; the rest follows at once.
    const char *next = pair;
    std::size_t left = firstLength + secondLength + 2;
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return;
        }
        next += written;
        left -= std::size_t(written);
    }
}

void finish()
{
    // Every reading was written whole when it was taken.
}

} // namespace output
