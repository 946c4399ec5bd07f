// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Standard output on Windows, written straight to the process's standard handle by a thread
// of its own. A GUI program started from Explorer has no standard handle (null or invalid),
// and nothing is written; started with its output redirected it has a pipe or a file.
//
// WriteFile on an anonymous pipe blocks while the reader is not reading, and such a pipe
// cannot be asked for room. So the GUI thread never calls it: it hands each pair of lines
// to the writer thread, and takes a reading only while the writer has room for it in a
// small queue. A reader that stops reading then holds the sampling, not the window.
#include "output.h"

#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Enough to carry the GUI thread over the writer's own pauses, and little enough that a
// reader that stalls finds the queue full within a handful of readings.
constexpr std::size_t queueLimit = 16;

// The writer waits this long at the end for a reader that is not reading.
constexpr DWORD finishTimeoutMs = 3000;

HANDLE handle = nullptr;
bool open = false;
std::mutex mutex;
std::condition_variable changed;
// "rgb(255,255,255)\r\n#ffffff\r\n" is 27 bytes: a pair is kept in place, without allocating.
struct Pair
{
    char bytes[48];
    DWORD size;
};
// The pairs not yet written, oldest first, in a ring: queue[(oldest + i) % queueLimit].
Pair queue[queueLimit];
std::size_t oldest = 0;
std::size_t queued = 0;
bool writing = false; // the writer holds a pair in WriteFile
bool failed = false;
bool stopping = false;
HANDLE writer = nullptr; // a Win32 thread, for CancelSynchronousIo

DWORD WINAPI writeAll(void *)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [] { return queued > 0 || stopping; });
        if (queued == 0)
            return 0;
        const Pair pair = queue[oldest];
        oldest = (oldest + 1) % queueLimit;
        --queued;
        writing = true;
        lock.unlock();

        DWORD written = 0;
        const BOOL ok = WriteFile(handle, pair.bytes, pair.size, &written, nullptr);
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();

        lock.lock();
        writing = false;
        if (!ok || written != pair.size) {
            failed = true;
            queued = 0;
            if (!stopping) // a write cancelled at the end is no failure to report
                std::fprintf(stderr,
                    "vantil: standard output: write failed (error %lu); no more colour "
                    "lines are written\n",
                    static_cast<unsigned long>(error));
        }
        changed.notify_all();
        if (failed)
            return 0;
    }
}

} // namespace

namespace output {

void reserve()
{
    handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    writer = CreateThread(nullptr, 0, writeAll, nullptr, 0, nullptr);
    open = writer != nullptr;
}

bool ready()
{
    if (!open)
        return true;
    std::lock_guard<std::mutex> lock(mutex);
    return failed || queued < queueLimit;
}

void writeLines(
    const char *first, std::size_t firstLength, const char *second, std::size_t secondLength)
{
    if (!open)
        return;
    Pair pair;
    if (firstLength + secondLength + 4 > sizeof pair.bytes)
        return;
    char *out = pair.bytes;
    std::memcpy(out, first, firstLength);
    out += firstLength;
    *out++ = '\r';
    *out++ = '\n';
    std::memcpy(out, second, secondLength);
    out += secondLength;
    *out++ = '\r';
    *out++ = '\n';
    pair.size = DWORD(out - pair.bytes);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (failed)
            return;
        if (queued == queueLimit) // a caller that did not ask ready() first
            return;
        queue[(oldest + queued) % queueLimit] = pair;
        ++queued;
    }
    changed.notify_all();
}

void finish()
{
    if (!open)
        return;
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (stopping)
            return;
        changed.wait_for(lock, std::chrono::milliseconds(finishTimeoutMs),
            [] { return failed || (queued == 0 && !writing); });
        // What a reader that is not reading did not take in time is dropped, so that the
        // end is not held up by it.
        stopping = true;
        queued = 0;
    }
    changed.notify_all();
    // A write still blocked in WriteFile is cancelled, again until the writer has ended.
    while (WaitForSingleObject(writer, 100) == WAIT_TIMEOUT)
        CancelSynchronousIo(writer);
    CloseHandle(writer);
}

} // namespace output
