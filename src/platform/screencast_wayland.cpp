// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The screen cast's reader: one PipeWire stream per shared monitor, consumed on PipeWire's
// own thread (pw_thread_loop), so that the tick never waits for a frame.
//
// Each stream holds on to its latest video buffer until the next one comes, instead of
// copying frames: a reading is then one pixel read out of that buffer's shared memory. The
// pointer's place comes with the buffers as cursor metadata (the portal's Metadata cursor
// mode), relative to the stream, also in buffers that carry no video: those only move the
// place over the last frame. One mutex guards what the tick reads (the held buffers and the
// pointer's place); PipeWire's thread takes it only to swap a buffer or a place, so the tick
// waits for no more than that.
#include "screencast.h"
#include "screenreader_linux.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A stream that pauses after it has streamed has ended, unless it streams again within this
// time: PipeWire also pauses a stream for a moment to change its format.
constexpr auto pauseGrace = std::chrono::seconds(1);

// The compositor records a frame when a stream starts, and then only when the screen
// changes; where that first frame is missed (the stream had no buffer for it yet), a still
// monitor would show none for as long as nothing moves on it. A stream that has streamed
// this long without a frame is connected anew, which makes the compositor start it again
// and record one; a few times at most.
constexpr auto firstFrameWait = std::chrono::milliseconds(700);
constexpr int reconnects = 3;
// ... and a monitor whose frame has not come this long after its stream (last) started
// cannot be read.
constexpr auto frameGiveUp = std::chrono::seconds(3);

// When the pointer goes from one shared monitor to another, the one it leaves may say so
// before the one it enters says that it is there: for this long, that is no failed read.
constexpr auto crossingGrace = std::chrono::seconds(1);

// Mutter offers a cursor bitmap of up to 384 x 384 pixels with the metadata; a size range
// that leaves out what the compositor offers makes the metadata silently absent, so the
// range is wide.
constexpr int cursorMetaSize(int width, int height)
{
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + width * height * 4;
}

// Where red, green and blue lie in a pixel of a video format of four bytes.
struct Layout
{
    int red;
    int green;
    int blue;
};

bool layoutOf(std::uint32_t format, Layout *layout)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        *layout = Layout { 2, 1, 0 };
        return true;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        *layout = Layout { 0, 1, 2 };
        return true;
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB:
        *layout = Layout { 1, 2, 3 };
        return true;
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR:
        *layout = Layout { 3, 2, 1 };
        return true;
    default:
        return false;
    }
}

class Cast;

// One shared monitor. Everything but the PipeWire objects is guarded by the cast's mutex.
struct Monitor
{
    Cast *cast = nullptr;
    screencast::Stream place {};
    pw_stream *stream = nullptr;
    spa_hook listener {};

    // The negotiated video.
    Layout layout {};
    int width = 0;
    int height = 0;

    // The latest buffer with video, held until the next one comes.
    pw_buffer *held = nullptr;
    const std::uint8_t *pixels = nullptr; // its first row
    std::uint32_t stride = 0;
    std::uint32_t bytes = 0; // from pixels on

    // The pointer, relative to the stream, as its latest metadata says; serial orders the
    // places of all monitors, the latest one is the pointer's.
    bool pointerHere = false;
    int pointerX = 0;
    int pointerY = 0;
    std::uint64_t serial = 0;

    bool streamed = false;
    Clock::time_point streamingSince {};
    int reconnected = 0;
    bool reconnecting = false;
    bool ended = false;
    Clock::time_point pausedAt {};
    bool paused = false;
};

struct Context : screen::ContextData
{
};

class Cast : public screen::Reader
{
public:
    bool start(int fd, const std::vector<screencast::Stream> &streams, std::string *error);
    void fail(screencast::Failure failure, const std::string &detail);

    // Not before the buffers have told where the pointer is (or that it is on no shared
    // monitor) and shown a frame of the monitor it is on: until then a reading would fail
    // for no fault of anyone's. A frame that never comes is a failure, after a while.
    bool ready() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        endIfGoneLocked();
        if (state != State::Running)
            return state == State::Failed;
        if (serial == 0)
            return false;
        const Clock::time_point now = Clock::now();
        const Monitor *under = pointerMonitorLocked();
        if (!under)
            return now - pointerLeft >= crossingGrace;
        return under->pixels || now - under->streamingSince >= frameGiveUp;
    }

    bool cursorPosition(screen::Point *position) override;
    screen::Context acquire() override;
    bool readPixel(screen::Context context, int x, int y, std::uint32_t *colorref) override;
    void release(screen::Context context) override;
    const char *whyUnreadable() override;

    // PipeWire's thread.
    void onProcess(Monitor *monitor);
    void onFormat(Monitor *monitor, const spa_pod *param);
    void onState(Monitor *monitor, pw_stream_state now);
    void onRemoveBuffer(Monitor *monitor, pw_buffer *buffer);
    void onCoreError(int id, int result, const char *message);
    void onTimer();
    void connect(Monitor *monitor);

private:
    enum class State { Waiting, Running, Failed };

    void endIfGoneLocked();
    const Monitor *pointerMonitorLocked() const;
    void failLocked(screencast::Failure failure, const std::string &detail);

    std::mutex mutex;
    State state = State::Waiting;
    std::string why;
    std::vector<std::unique_ptr<Monitor>> monitors;
    std::uint64_t serial = 0;
    Clock::time_point pointerLeft {}; // when a monitor last said the pointer had left it
    bool coreFailed = false;
    Context context;

    pw_thread_loop *loop = nullptr;
    pw_context *pwContext = nullptr;
    pw_core *core = nullptr;
    spa_hook coreListener {};
    spa_source *timer = nullptr;
};

void timerFired(void *data, std::uint64_t)
{
    static_cast<Cast *>(data)->onTimer();
}

void process(void *data)
{
    auto *monitor = static_cast<Monitor *>(data);
    monitor->cast->onProcess(monitor);
}

void paramChanged(void *data, std::uint32_t id, const spa_pod *param)
{
    auto *monitor = static_cast<Monitor *>(data);
    if (id == SPA_PARAM_Format && param)
        monitor->cast->onFormat(monitor, param);
}

void removeBuffer(void *data, pw_buffer *buffer)
{
    auto *monitor = static_cast<Monitor *>(data);
    monitor->cast->onRemoveBuffer(monitor, buffer);
}

void stateChanged(void *data, pw_stream_state, pw_stream_state state, const char *)
{
    auto *monitor = static_cast<Monitor *>(data);
    monitor->cast->onState(monitor, state);
}

void coreError(void *data, std::uint32_t id, int, int result, const char *message)
{
    static_cast<Cast *>(data)->onCoreError(int(id), result, message);
}

pw_stream_events streamEvents()
{
    pw_stream_events events {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = stateChanged;
    events.param_changed = paramChanged;
    events.process = process;
    events.remove_buffer = removeBuffer;
    return events;
}

const pw_stream_events theStreamEvents = streamEvents();

pw_core_events coreEvents()
{
    pw_core_events events {};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = coreError;
    return events;
}

const pw_core_events theCoreEvents = coreEvents();

// Raw video of four bytes a pixel, in the layouts the reader knows, of any size and rate.
// No modifier is offered, so the compositor hands over shared memory, not DMA-BUFs.
const spa_pod *formatParam(spa_pod_builder *builder)
{
    spa_rectangle size { 1920, 1080 };
    spa_rectangle minSize { 1, 1 };
    spa_rectangle maxSize { 16384, 16384 };
    spa_fraction rate { 30, 1 };
    spa_fraction minRate { 0, 1 };
    spa_fraction maxRate { 1000, 1 };
    return static_cast<const spa_pod *>(spa_pod_builder_add_object(builder, SPA_TYPE_OBJECT_Format,
        SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
            SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA,
            SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR,
            SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
}

bool Cast::start(int fd, const std::vector<screencast::Stream> &streams, std::string *error)
{
    pw_init(nullptr, nullptr);
    loop = pw_thread_loop_new("vantil-cast", nullptr);
    pwContext = loop ? pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0) : nullptr;
    if (!pwContext) {
        close(fd);
        *error = "PipeWire could not be set up";
        return false;
    }
    if (pw_thread_loop_start(loop) != 0) {
        close(fd);
        *error = "PipeWire's thread could not be started";
        return false;
    }

    pw_thread_loop_lock(loop);
    core = pw_context_connect_fd(pwContext, fd, nullptr, 0);
    if (!core) {
        const int reason = errno;
        pw_thread_loop_unlock(loop);
        *error = std::string("PipeWire cannot be reached: ") + std::strerror(reason);
        return false;
    }
    pw_core_add_listener(core, &coreListener, &theCoreEvents, this);

    {
        std::lock_guard<std::mutex> lock(mutex);
        // Until some monitor says the pointer is on it, it is as if it had just left one.
        pointerLeft = Clock::now();
        for (const screencast::Stream &place : streams) {
            auto monitor = std::make_unique<Monitor>();
            monitor->cast = this;
            monitor->place = place;
            monitors.push_back(std::move(monitor));
        }
    }
    for (const std::unique_ptr<Monitor> &monitor : monitors) {
        monitor->stream = pw_stream_new(core, "vantil",
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!monitor->stream)
            continue;
        pw_stream_add_listener(
            monitor->stream, &monitor->listener, &theStreamEvents, monitor.get());
        connect(monitor.get());
    }
    pw_loop *pwLoop = pw_thread_loop_get_loop(loop);
    timer = pw_loop_add_timer(pwLoop, timerFired, this);
    timespec interval { 0, 100 * 1000 * 1000 };
    pw_loop_update_timer(pwLoop, timer, &interval, &interval, false);
    pw_thread_loop_unlock(loop);

    std::lock_guard<std::mutex> lock(mutex);
    if (state == State::Waiting)
        state = State::Running;
    return true;
}

// With PipeWire's loop locked.
void Cast::connect(Monitor *monitor)
{
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod *params[] = { formatParam(&builder) };
    pw_stream_connect(monitor->stream, PW_DIRECTION_INPUT, monitor->place.node,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
}

void Cast::fail(screencast::Failure failure, const std::string &detail)
{
    std::lock_guard<std::mutex> lock(mutex);
    failLocked(failure, detail);
}

void Cast::failLocked(screencast::Failure failure, const std::string &detail)
{
    if (state == State::Failed)
        return;
    state = State::Failed;
    why = screencast::sentence(failure, detail);
}

// Sharing has ended once every stream has: each ends on an error, on its pause past the
// grace, or with PipeWire's connection.
void Cast::endIfGoneLocked()
{
    if (state != State::Running)
        return;
    const Clock::time_point now = Clock::now();
    bool all = true;
    for (const std::unique_ptr<Monitor> &monitor : monitors) {
        if (monitor->paused && now - monitor->pausedAt >= pauseGrace)
            monitor->ended = true;
        all = all && (monitor->ended || coreFailed);
    }
    if (all)
        failLocked(screencast::Failure::Ended, std::string());
}

// The monitor that last said the pointer is on it, if it still says so.
const Monitor *Cast::pointerMonitorLocked() const
{
    const Monitor *latest = nullptr;
    for (const std::unique_ptr<Monitor> &monitor : monitors) {
        if (monitor->pointerHere && !monitor->ended
            && (!latest || monitor->serial > latest->serial))
            latest = monitor.get();
    }
    return latest;
}

bool Cast::cursorPosition(screen::Point *position)
{
    std::lock_guard<std::mutex> lock(mutex);
    endIfGoneLocked();
    if (state != State::Running)
        return false;
    const Monitor *latest = pointerMonitorLocked();
    // The pointer is on no shared monitor, or no buffer has told its place yet.
    if (!latest)
        return false;
    *position
        = screen::Point { latest->place.x + latest->pointerX, latest->place.y + latest->pointerY };
    return true;
}

screen::Context Cast::acquire()
{
    // Held until release(): PipeWire's thread then cannot give a buffer back that is being
    // read.
    mutex.lock();
    if (state != State::Running) {
        mutex.unlock();
        return nullptr;
    }
    return &context;
}

bool Cast::readPixel(screen::Context held, int x, int y, std::uint32_t *colorref)
{
    if (held != &context)
        return false;
    for (const std::unique_ptr<Monitor> &monitor : monitors) {
        const int column = x - monitor->place.x;
        const int row = y - monitor->place.y;
        if (monitor->ended || !monitor->pixels || column < 0 || row < 0 || column >= monitor->width
            || row >= monitor->height)
            continue;
        const std::size_t at = std::size_t(row) * monitor->stride + std::size_t(column) * 4;
        if (at + 4 > monitor->bytes)
            return false;
        const std::uint8_t *pixel = monitor->pixels + at;
        const Layout &layout = monitor->layout;
        *colorref = std::uint32_t(pixel[layout.red]) | std::uint32_t(pixel[layout.green]) << 8
            | std::uint32_t(pixel[layout.blue]) << 16;
        return true;
    }
    return false;
}

void Cast::release(screen::Context held)
{
    if (held == &context)
        mutex.unlock();
}

const char *Cast::whyUnreadable()
{
    std::lock_guard<std::mutex> lock(mutex);
    endIfGoneLocked();
    return state == State::Failed ? why.c_str() : nullptr;
}

void Cast::onFormat(Monitor *monitor, const spa_pod *param)
{
    spa_video_info_raw info {};
    Layout layout {};
    if (spa_format_video_raw_parse(param, &info) < 0 || !layoutOf(info.format, &layout))
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        monitor->layout = layout;
        monitor->width = int(info.size.width);
        monitor->height = int(info.size.height);
    }

    // Shared memory only, and the metadata: the header, and the cursor with its bitmap.
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod *params[] = {
        static_cast<const spa_pod *>(spa_pod_builder_add_object(&builder,
            SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)))),
        static_cast<const spa_pod *>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta,
            SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
            SPA_POD_Int(int(sizeof(spa_meta_header))))),
        static_cast<const spa_pod *>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta,
            SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(
                cursorMetaSize(64, 64), cursorMetaSize(1, 1), cursorMetaSize(1024, 1024)))),
    };
    pw_stream_update_params(monitor->stream, params, 3);
}

void Cast::onProcess(Monitor *monitor)
{
    // Every buffer that has come since the last call: the pointer's place from each in
    // turn, the video from the last one that has some.
    pw_buffer *newest = nullptr;
    while (pw_buffer *buffer = pw_stream_dequeue_buffer(monitor->stream)) {
        spa_buffer *spa = buffer->buffer;
        auto *cursor = static_cast<spa_meta_cursor *>(
            spa_buffer_find_meta_data(spa, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        if (cursor) {
            std::lock_guard<std::mutex> lock(mutex);
            // Id 0: the pointer is not on this monitor.
            const bool here = spa_meta_cursor_is_valid(cursor);
            if (monitor->pointerHere && !here)
                pointerLeft = Clock::now();
            monitor->pointerHere = here;
            monitor->pointerX = cursor->position.x;
            monitor->pointerY = cursor->position.y;
            monitor->serial = ++serial;
        }
        const spa_data &data = spa->datas[0];
        const bool video = spa->n_datas > 0 && data.data && data.chunk && data.chunk->size > 0
            && !(data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
        if (!video) {
            pw_stream_queue_buffer(monitor->stream, buffer);
            continue;
        }
        if (newest)
            pw_stream_queue_buffer(monitor->stream, newest);
        newest = buffer;
    }
    if (!newest)
        return;

    pw_buffer *previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const spa_data &data = newest->buffer->datas[0];
        const std::uint32_t offset = std::min(data.chunk->offset, data.maxsize);
        previous = monitor->held;
        monitor->held = newest;
        monitor->pixels = static_cast<const std::uint8_t *>(data.data) + offset;
        monitor->stride = data.chunk->stride > 0 ? std::uint32_t(data.chunk->stride)
                                                 : std::uint32_t(monitor->width) * 4;
        monitor->bytes = std::min(data.chunk->size, data.maxsize - offset);
    }
    // No reading can be looking at it any more.
    if (previous)
        pw_stream_queue_buffer(monitor->stream, previous);
}

// PipeWire unmaps a buffer it takes away (the stream pauses, its format changes): the held
// one is then gone, and with it the monitor's pixels until the next frame.
void Cast::onRemoveBuffer(Monitor *monitor, pw_buffer *buffer)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (monitor->held != buffer)
        return;
    monitor->held = nullptr;
    monitor->pixels = nullptr;
    monitor->bytes = 0;
}

void Cast::onState(Monitor *monitor, pw_stream_state now)
{
    std::lock_guard<std::mutex> lock(mutex);
    switch (now) {
    case PW_STREAM_STATE_STREAMING:
        if (!monitor->streamed)
            monitor->streamingSince = Clock::now();
        monitor->streamed = true;
        monitor->paused = false;
        break;
    case PW_STREAM_STATE_PAUSED:
        if (monitor->streamed && !monitor->paused) {
            monitor->paused = true;
            monitor->pausedAt = Clock::now();
        }
        break;
    case PW_STREAM_STATE_ERROR:
        monitor->ended = true;
        break;
    case PW_STREAM_STATE_UNCONNECTED:
        // Not where we disconnected it ourselves, to connect it anew.
        if (!monitor->reconnecting)
            monitor->ended = true;
        break;
    case PW_STREAM_STATE_CONNECTING:
        break;
    }
}

// Every 100 ms on PipeWire's thread: a stream still without its first frame is connected
// anew.
void Cast::onTimer()
{
    std::vector<Monitor *> again;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const Clock::time_point now = Clock::now();
        for (const std::unique_ptr<Monitor> &monitor : monitors) {
            if (monitor->streamed && !monitor->paused && !monitor->held && !monitor->ended
                && monitor->reconnected < reconnects
                && now - monitor->streamingSince >= firstFrameWait) {
                ++monitor->reconnected;
                monitor->reconnecting = true;
                monitor->streamed = false;
                again.push_back(monitor.get());
            }
        }
    }
    for (Monitor *monitor : again) {
        pw_stream_disconnect(monitor->stream);
        connect(monitor);
        std::lock_guard<std::mutex> lock(mutex);
        monitor->reconnecting = false;
    }
}

void Cast::onCoreError(int id, int result, const char *)
{
    // An error of the connection itself (the daemon has gone, EPIPE) ends every stream.
    if (id != PW_ID_CORE || result != -EPIPE)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    coreFailed = true;
}

Cast &theCast()
{
    // Never destroyed: PipeWire's thread may still call into it while the program exits.
    static Cast *const cast = new Cast;
    return *cast;
}

const char x11Advice[] = " To pick colours, log in to an X11 session (\"GNOME on Xorg\" or "
                         "\"Plasma (X11)\" at the login screen).";
const char startAgain[] = " To pick colours, start Vantil again and choose a monitor to share.";

} // namespace

namespace screen {

Reader &screenCastReader()
{
    return theCast();
}

} // namespace screen

namespace screencast {

bool offersEnough(unsigned sourceTypes, unsigned cursorModes, Failure *failure)
{
    if (!(sourceTypes & sourceMonitor))
        *failure = Failure::NoMonitorSource;
    else if (!(cursorModes & cursorMetadata))
        *failure = Failure::NoPointerPosition;
    else
        return true;
    return false;
}

bool start(int fd, const std::vector<Stream> &streams, std::string *error)
{
    return theCast().start(fd, streams, error);
}

void fail(Failure failure, const std::string &detail)
{
    theCast().fail(failure, detail);
}

std::string sentence(Failure failure, const std::string &detail)
{
    switch (failure) {
    case Failure::NoPortal:
        return std::string("This Wayland session does not let programs read the screen, and no "
                           "desktop portal (xdg-desktop-portal) answers to share it, so no colour "
                           "can be picked here.")
            + x11Advice;
    case Failure::NoScreenCast:
        return std::string("This Wayland session does not let programs read the screen, and its "
                           "desktop portal cannot share the screen (it has no ScreenCast), so no "
                           "colour can be picked here.")
            + x11Advice;
    case Failure::NoMonitorSource:
        return std::string("This Wayland session does not let programs read the screen, and its "
                           "desktop portal cannot share a monitor, so no colour can be picked "
                           "here.")
            + x11Advice;
    case Failure::NoPointerPosition:
        return std::string("This Wayland session does not let programs read the screen, and its "
                           "desktop portal shares the screen without the pointer's position (its "
                           "ScreenCast has no Metadata cursor mode), so no colour under the "
                           "pointer can be picked here.")
            + x11Advice;
    case Failure::Refused:
        return std::string("Screen sharing was not allowed, so no colour can be picked.")
            + startAgain;
    case Failure::NotStarted:
        return "Screen sharing could not be started (" + detail + "), so no colour can be picked."
            + startAgain;
    case Failure::Ended:
        return std::string("Screen sharing has ended, so no more colours can be picked; the last "
                           "one stays shown.")
            + startAgain;
    }
    return std::string();
}

} // namespace screencast
