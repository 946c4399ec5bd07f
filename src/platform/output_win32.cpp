// Standard output on Windows, written straight to the process's standard handle. A GUI
// program started from Explorer has none (a null or invalid handle), and the C runtime's
// stdout is then not tied to anything; started with its output redirected it has a pipe or
// a file, which works the same as on a console program.
#include "output.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class State { Open, Absent, Failed };

State state = State::Absent;
HANDLE handle = nullptr;
bool console = false;

// Into a pipe or a file the lines are gathered as stdio would, and flushed when the buffer
// is full and at exit; on a console every tick is shown as it comes.
char buffer[4096];
std::size_t used = 0;

void flush()
{
    if (state != State::Open || used == 0)
        return;
    DWORD written = 0;
    const BOOL ok = WriteFile(handle, buffer, DWORD(used), &written, nullptr);
    used = 0;
    if (!ok || written == 0) {
        const DWORD error = GetLastError();
        state = State::Failed;
        std::fprintf(stderr,
            "vantil: standard output: write failed (error %lu); no more colour lines "
            "are written\n",
            static_cast<unsigned long>(error));
    }
}

void append(const char *data, std::size_t length)
{
    if (used + length > sizeof buffer)
        flush();
    std::memcpy(buffer + used, data, length);
    used += length;
}

} // namespace

namespace output {

void reserve()
{
    handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    state = State::Open;
    // A console answers GetConsoleMode; NUL and other character devices do not, and are
    // written in blocks like a file.
    DWORD mode = 0;
    console = GetConsoleMode(handle, &mode) != 0;
    std::atexit(flush);
}

void writeLines(
    const char *first, std::size_t firstLength, const char *second, std::size_t secondLength)
{
    if (state != State::Open)
        return;
    append(first, firstLength);
    append("\r\n", 2);
    append(second, secondLength);
    append("\r\n", 2);
    if (console)
        flush();
}

} // namespace output
