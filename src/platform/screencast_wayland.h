// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The screen cast's reader: one PipeWire stream per shared monitor, consumed on PipeWire's
// own thread (pw_thread_loop), so that the tick never waits for a frame. The program has one
// (screen::screenCastReader(), fed by screencast::start()); a test makes its own.
//
// Each stream holds on to its latest video buffer until the next one comes, instead of
// copying frames: a reading is then one pixel read out of that buffer's shared memory. The
// pointer's place comes with the buffers as cursor metadata (the portal's Metadata cursor
// mode), relative to the stream, also in buffers that carry no video: those only move the
// place over the last frame. One mutex guards what the tick reads (sharedmonitors_wayland.h);
// PipeWire's thread takes it only to swap a buffer or a place, so the tick waits for no more
// than that.
#ifndef VANTIL_PLATFORM_SCREENCAST_WAYLAND_H
#define VANTIL_PLATFORM_SCREENCAST_WAYLAND_H

#include "monitorsreader_wayland.h"
#include "screencast.h"

#include <spa/utils/hook.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pw_context;
struct pw_core;
struct pw_thread_loop;
struct spa_source;

class ScreenCastReader : public MonitorsReader
{
public:
    ScreenCastReader();
    // Stops PipeWire's thread and with it every stream. The program's own reader is never
    // destroyed: PipeWire's thread may still call into it while the program exits.
    ~ScreenCastReader() override;

    ScreenCastReader(const ScreenCastReader &) = delete;
    ScreenCastReader &operator=(const ScreenCastReader &) = delete;

    // Reads the streams of the PipeWire remote fd, which this takes over (closed on failure
    // too). False, with the reason in *error, if PipeWire cannot be reached through it.
    bool start(int fd, const std::vector<screencast::Stream> &streams, std::string *error);
    // The screen cannot be read, for good; said once, as whyUnreadable().
    void fail(screencast::Failure failure, const std::string &detail);

    bool ready() override;
    const char *whyUnreadable() override;

    // How many cursor reports the streams have brought so far, each counted once it is taken
    // with the frame it came in: a test waits for the reports of what it sent.
    std::uint64_t pointerReports();
    // How many buffers the streams have brought so far, of every kind.
    std::uint64_t buffersTaken();

private:
    struct Stream;
    friend struct StreamEvents;
    enum class State { Waiting, Running, Failed };

    // PipeWire's thread.
    void onProcess(Stream *stream);
    void onFormat(Stream *stream, const struct spa_pod *param);
    void onState(Stream *stream, int state);
    void onRemoveBuffer(Stream *stream, struct pw_buffer *buffer);
    void keepCopy(Stream *stream);
    void onCoreError(std::uint32_t id, int result);
    void onTimer();
    void connect(Stream *stream);

    bool runningLocked() override;
    const char *sourceWaitingLocked(std::size_t monitor) override;
    void endIfGoneLocked();
    bool pictureAbandonedLocked(std::size_t monitor) const;
    bool reportDueLocked() const;
    void failLocked(screencast::Failure failure, const std::string &detail);

    State state = State::Waiting;
    std::string why;
    const std::string noPicture;
    const std::string pointerInPicture;
    bool coreFailed = false;
    std::uint64_t taken = 0; // buffers, all told
    // The failure is the end of sharing that every stream's pause past the grace made.
    bool endedByStreams = false;
    // When the streams were started, and when a monitor last said the pointer had left it.
    std::chrono::steady_clock::time_point started {};
    std::chrono::steady_clock::time_point pointerLeft {};

    std::vector<std::unique_ptr<Stream>> streams;
    pw_thread_loop *loop = nullptr;
    pw_context *pwContext = nullptr;
    pw_core *core = nullptr;
    spa_hook coreListener {};
    spa_source *timer = nullptr;
};

#endif
