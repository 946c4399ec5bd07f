// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// One piece, though long: everything here is a PipeWire stream's life as the portal's
// compositor leads it (formats, buffers and their metadata, pauses, reconnects, the first
// frame that may never come) and what the user is told of it, and it all runs under the one
// lock that the tick's side (monitorsreader_wayland.h) shares. Split, the rules of when a
// stream has ended would stand apart from the state they read.
#include "screencast_wayland.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A stream that pauses after it has streamed has ended, unless it streams again within this
// time: PipeWire also pauses a stream for a moment to change its format. (mutter pauses
// them, never to stream again, when the portal's back end goes.) One that does stream again
// later is read again: a pause is never an end for good.
constexpr auto pauseGrace = std::chrono::seconds(1);

// The compositor records a frame when a stream starts, and then only when the screen
// changes; where that frame is missed (the stream had no buffer for it yet, or lost it to a
// change of format), a still monitor would show none for as long as nothing moves on it. A
// stream that has streamed this long without a frame is connected anew, which makes the
// compositor start it again and record one; a few times at most.
constexpr auto firstFrameWait = std::chrono::milliseconds(700);
constexpr int reconnects = 3;
// ... and a monitor whose frame has not come this long after its stream (last) started
// sends no picture: its desktop shares it but never draws it (KDE's virtual outputs).
constexpr auto frameGiveUp = std::chrono::seconds(3);

// When the pointer goes from one shared monitor to another, the one it leaves may say so
// before the one it enters says that it is there: for this long, that is no failed read.
// Measured in the headless GNOME session with two busy jobs beside it on two cores: the
// entering monitor's report came 0 to 63 ms after the leaving one's.
constexpr auto crossingGrace = std::chrono::seconds(2);

// Compositors offer a cursor bitmap with the metadata (mutter up to 384 x 384 pixels, KDE a
// fixed 256 x 256); a size range that leaves out what the compositor offers makes the
// metadata silently absent, so the range is wide.
constexpr int cursorMetaSize(int width, int height)
{
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + width * height * 4;
}

bool layoutOf(std::uint32_t format, screencast::Layout *layout)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        *layout = screencast::Layout { 2, 1, 0 };
        return true;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        *layout = screencast::Layout { 0, 1, 2 };
        return true;
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB:
        *layout = screencast::Layout { 1, 2, 3 };
        return true;
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR:
        *layout = screencast::Layout { 3, 2, 1 };
        return true;
    default:
        return false;
    }
}

// Where red, green, blue and alpha lie in a pixel of a cursor bitmap, as byte offsets:
// the video layout's three, and alpha in the byte they leave.
bool bitmapLayoutOf(std::uint32_t format, int offsets[4])
{
    screencast::Layout layout {};
    switch (format) {
    case SPA_VIDEO_FORMAT_RGBA:
    case SPA_VIDEO_FORMAT_BGRA:
    case SPA_VIDEO_FORMAT_ARGB:
    case SPA_VIDEO_FORMAT_ABGR:
        layoutOf(format, &layout);
        break;
    default:
        return false;
    }
    offsets[0] = layout.red;
    offsets[1] = layout.green;
    offsets[2] = layout.blue;
    offsets[3] = 0 + 1 + 2 + 3 - layout.red - layout.green - layout.blue;
    return true;
}

// The pointer's image, where this report brings one (a bitmap at bitmap_offset within the
// metadata, which compositors send only when the image changes); its hotspot comes with it
// (mutter sets the hotspot only in such a report, kwin in every one). An empty or unreadable
// bitmap is an image of nothing: the pointer hides no pixel.
bool cursorImageOf(const spa_meta &meta, screencast::CursorImage *image)
{
    const auto *cursor = static_cast<const spa_meta_cursor *>(meta.data);
    const std::size_t size = meta.size;
    if (cursor->bitmap_offset < sizeof(spa_meta_cursor)
        || cursor->bitmap_offset + sizeof(spa_meta_bitmap) > size)
        return false;
    const auto *bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, const spa_meta_bitmap);
    *image = screencast::CursorImage();
    int offsets[4];
    const std::size_t width = bitmap->size.width;
    const std::size_t height = bitmap->size.height;
    const std::size_t stride = bitmap->stride > 0 ? std::size_t(bitmap->stride) : width * 4;
    const std::size_t room = size - cursor->bitmap_offset;
    if (!bitmapLayoutOf(bitmap->format, offsets) || width == 0 || height == 0 || width > 1024
        || height > 1024 || stride < width * 4 || bitmap->offset > room
        || (height - 1) * stride + width * 4 > room - bitmap->offset)
        return true;
    const auto *pixels = SPA_PTROFF(bitmap, bitmap->offset, const std::uint8_t);
    image->width = int(width);
    image->height = int(height);
    image->hotspotX = cursor->hotspot.x;
    image->hotspotY = cursor->hotspot.y;
    image->rgba.resize(width * height * 4);
    std::uint8_t *to = image->rgba.data();
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x, to += 4) {
            const std::uint8_t *from = pixels + y * stride + x * 4;
            for (int channel = 0; channel < 4; ++channel)
                to[channel] = from[offsets[channel]];
        }
    }
    return true;
}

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

// The picture that a buffer of a stream negotiated at width x height brings, if it brings
// one. Cursor-only buffers have a chunk of size 0 and the corrupted flag (mutter and KDE set
// both); either alone says there is no video. Rows may be wider than the picture (the
// chunk's stride), and the compositor may say which part of the frame holds video
// (SPA_META_VideoCrop): the picture is that part, and the pointer's place is measured from
// its corner, as players of such streams (PipeWire's own, OBS) take it.
bool pictureOf(const spa_buffer *spa, const screencast::Layout &layout, int width, int height,
    screencast::Picture *picture)
{
    if (spa->n_datas == 0 || width <= 0 || height <= 0)
        return false;
    const spa_data &data = spa->datas[0];
    if (!data.data || !data.chunk || data.chunk->size == 0
        || (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
        return false;
    const std::size_t offset = std::min(data.chunk->offset, data.maxsize);
    const std::size_t bytes = std::min(data.chunk->size, data.maxsize - std::uint32_t(offset));
    const std::size_t stride
        = data.chunk->stride > 0 ? std::size_t(data.chunk->stride) : std::size_t(width) * 4;

    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = width;
    std::int64_t bottom = height;
    const auto *crop = static_cast<const spa_meta_region *>(spa_buffer_find_meta_data(
        const_cast<spa_buffer *>(spa), SPA_META_VideoCrop, sizeof(spa_meta_region)));
    if (crop && spa_meta_region_is_valid(crop)) {
        left = std::clamp<std::int64_t>(crop->region.position.x, 0, width);
        top = std::clamp<std::int64_t>(crop->region.position.y, 0, height);
        right = std::min<std::int64_t>(left + crop->region.size.width, width);
        bottom = std::min<std::int64_t>(top + crop->region.size.height, height);
    }
    const std::size_t start = std::size_t(top) * stride + std::size_t(left) * 4;
    if (right <= left || bottom <= top || start >= bytes)
        return false;
    *picture = screencast::Picture { static_cast<const std::uint8_t *>(data.data) + offset + start,
        stride, bytes - start, int(right - left), int(bottom - top), layout };
    return true;
}

} // namespace

// One shared monitor's stream. The PipeWire objects are touched on PipeWire's thread only;
// the rest is guarded by the reader's mutex, since the tick asks after it.
struct ScreenCastReader::Stream
{
    ScreenCastReader *reader = nullptr;
    std::size_t monitor = 0; // its place in the reader's SharedMonitors
    std::uint32_t node = 0;
    pw_stream *stream = nullptr;
    spa_hook listener {};

    // The negotiated video.
    screencast::Layout layout {};
    int width = 0;
    int height = 0;

    // The buffer of the picture shown, held until the next one comes (or until it is copied),
    // what it shows, and how many buffers have come since.
    pw_buffer *held = nullptr;
    screencast::Picture heldPicture {};
    int sinceHeld = 0;
    int buffers = 0; // the stream's, all told
    // The picture shown, where it had to be copied out of its buffer.
    std::vector<std::uint8_t> copy;

    bool streaming = false; // in PipeWire's streaming state now
    bool streamed = false; // ... at some time since it was first connected
    bool pictured = false; // it has sent a picture since it was first connected
    Clock::time_point blankSince {}; // since when it has been connected without a picture
    bool paused = false; // paused after it had streamed
    Clock::time_point pausedAt {};
    int reconnected = 0; // since its last picture
    bool reconnecting = false; // connected anew, and not streaming yet
    Clock::time_point reconnectedAt {};
    bool gone = false; // its node has gone, or failed: it never streams again
};

// PipeWire's callbacks, into the reader's handlers on its thread.
struct StreamEvents
{
    using Stream = ScreenCastReader::Stream;

    static void process(void *data)
    {
        auto *stream = static_cast<Stream *>(data);
        stream->reader->onProcess(stream);
    }

    static void paramChanged(void *data, std::uint32_t id, const spa_pod *param)
    {
        auto *stream = static_cast<Stream *>(data);
        if (id == SPA_PARAM_Format && param)
            stream->reader->onFormat(stream, param);
    }

    static void addBuffer(void *data, pw_buffer *) { ++static_cast<Stream *>(data)->buffers; }

    static void removeBuffer(void *data, pw_buffer *buffer)
    {
        auto *stream = static_cast<Stream *>(data);
        --stream->buffers;
        stream->reader->onRemoveBuffer(stream, buffer);
    }

    static void stateChanged(void *data, pw_stream_state, pw_stream_state state, const char *)
    {
        auto *stream = static_cast<Stream *>(data);
        stream->reader->onState(stream, state);
    }

    static void coreError(void *data, std::uint32_t id, int, int result, const char *)
    {
        static_cast<ScreenCastReader *>(data)->onCoreError(id, result);
    }

    static void timerFired(void *data, std::uint64_t)
    {
        static_cast<ScreenCastReader *>(data)->onTimer();
    }

    static pw_stream_events streamEvents()
    {
        pw_stream_events events {};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = stateChanged;
        events.param_changed = paramChanged;
        events.process = process;
        events.add_buffer = addBuffer;
        events.remove_buffer = removeBuffer;
        return events;
    }

    static pw_core_events coreEvents()
    {
        pw_core_events events {};
        events.version = PW_VERSION_CORE_EVENTS;
        events.error = coreError;
        return events;
    }
};

namespace {

const pw_stream_events theStreamEvents = StreamEvents::streamEvents();
const pw_core_events theCoreEvents = StreamEvents::coreEvents();

} // namespace

ScreenCastReader::ScreenCastReader()
    : noPicture(screencast::sentence(screencast::Failure::NoPicture))
    , pointerInPicture(screencast::sentence(screencast::Failure::PointerInPicture))
{
}

ScreenCastReader::~ScreenCastReader()
{
    if (!loop)
        return;
    pw_thread_loop_stop(loop);
    for (const std::unique_ptr<Stream> &stream : streams) {
        if (stream->stream)
            pw_stream_destroy(stream->stream);
    }
    if (timer)
        pw_loop_destroy_source(pw_thread_loop_get_loop(loop), timer);
    if (core)
        pw_core_disconnect(core);
    if (pwContext)
        pw_context_destroy(pwContext);
    pw_thread_loop_destroy(loop);
}

bool ScreenCastReader::start(
    int fd, const std::vector<screencast::Stream> &shared, std::string *error)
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
        monitors.emplace(shared);
        // Until some monitor says the pointer is on it, it is as if it had just left one.
        started = Clock::now();
        pointerLeft = started;
        for (std::size_t i = 0; i < shared.size(); ++i) {
            auto stream = std::make_unique<Stream>();
            stream->reader = this;
            stream->monitor = i;
            stream->node = shared[i].node;
            streams.push_back(std::move(stream));
        }
    }
    for (const std::unique_ptr<Stream> &stream : streams) {
        stream->stream = pw_stream_new(core, "vantil",
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!stream->stream)
            continue;
        pw_stream_add_listener(stream->stream, &stream->listener, &theStreamEvents, stream.get());
        connect(stream.get());
    }
    pw_loop *pwLoop = pw_thread_loop_get_loop(loop);
    timer = pw_loop_add_timer(pwLoop, StreamEvents::timerFired, this);
    timespec interval { 0, 100 * 1000 * 1000 };
    pw_loop_update_timer(pwLoop, timer, &interval, &interval, false);
    pw_thread_loop_unlock(loop);

    std::lock_guard<std::mutex> lock(mutex);
    if (state == State::Waiting)
        state = State::Running;
    return true;
}

// With PipeWire's loop locked.
void ScreenCastReader::connect(Stream *stream)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stream->blankSince = Clock::now();
    }
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod *params[] = { formatParam(&builder) };
    pw_stream_connect(stream->stream, PW_DIRECTION_INPUT, stream->node,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
}

void ScreenCastReader::fail(screencast::Failure failure, const std::string &detail)
{
    std::lock_guard<std::mutex> lock(mutex);
    failLocked(failure, detail);
}

void ScreenCastReader::failLocked(screencast::Failure failure, const std::string &detail)
{
    if (state == State::Failed)
        return;
    state = State::Failed;
    why = screencast::sentence(failure, detail);
}

// Sharing has ended once every stream has: each ends on an error, on its pause past the
// grace, or with PipeWire's connection.
void ScreenCastReader::endIfGoneLocked()
{
    if (state != State::Running)
        return;
    const Clock::time_point now = Clock::now();
    for (const std::unique_ptr<Stream> &stream : streams) {
        if (coreFailed || (stream->paused && now - stream->pausedAt >= pauseGrace)
            || (stream->reconnecting && now - stream->reconnectedAt >= frameGiveUp))
            monitors->end(stream->monitor);
    }
    if (monitors->allEnded()) {
        failLocked(screencast::Failure::Ended, std::string());
        endedByStreams = true;
    }
}

// The monitor is streamed, but its picture has not come for so long that it is not coming.
// (A paused stream sends nothing; whether it has ended, its pause tells.) Only a monitor that
// has never sent one: where one has come, a new format's first frame that is late (a loaded
// machine) is waited for without a word, the reader not ready meanwhile.
bool ScreenCastReader::pictureAbandonedLocked(std::size_t monitor) const
{
    const Stream &stream = *streams[monitor];
    return !monitors->showing(monitor) && stream.streaming && !stream.pictured
        && Clock::now() - stream.blankSince >= frameGiveUp;
}

// Not before the buffers have told where the pointer is (or that it is on no shared
// monitor) and shown a frame of the monitor it is on, nor while a monitor's report of the
// latest move is awaited: until then a reading would fail for no fault of anyone's, or be
// of another monitor's pixel. A frame that never comes is a failure, after a while.
bool ScreenCastReader::ready()
{
    std::lock_guard<std::mutex> lock(mutex);
    endIfGoneLocked();
    if (state != State::Running)
        return state == State::Failed;
    if (monitors->reports() == 0)
        return false;
    std::size_t under = 0;
    if (!monitors->pointerMonitor(&under))
        return Clock::now() - pointerLeft >= crossingGrace && !reportDueLocked();
    if (monitors->undecided() || awaitingLocked())
        return false;
    return monitors->showing(under) || pictureAbandonedLocked(under);
}

// A monitor has not reported yet, and still may: the pointer may be on it. Each stream
// reports with its first frame, and on a loaded machine one monitor's can come seconds
// after the other's (the stream connected anew where it was missed).
bool ScreenCastReader::reportDueLocked() const
{
    const Clock::time_point now = Clock::now();
    for (const std::unique_ptr<Stream> &stream : streams) {
        if (!monitors->ended(stream->monitor) && !monitors->reported(stream->monitor)
            && now - std::max(started, stream->blankSince) < frameGiveUp)
            return true;
    }
    return false;
}

bool ScreenCastReader::runningLocked()
{
    endIfGoneLocked();
    return state == State::Running;
}

// The monitor's next picture is late (a new format's first frame that has not come, on a
// loaded machine): for as long as a first picture that never comes is given, that is a pause;
// past it, the monitor sends no picture for now, which the user is told, while the reader
// still waits for it. (A first picture is said missing then as a failure: see
// pictureAbandonedLocked().)
const char *ScreenCastReader::sourceWaitingLocked(std::size_t monitor)
{
    const bool late
        = !monitors->showing(monitor) && Clock::now() - streams[monitor]->blankSince >= frameGiveUp;
    return late ? noPicture.c_str() : nullptr;
}

const char *ScreenCastReader::whyUnreadable()
{
    std::lock_guard<std::mutex> lock(mutex);
    endIfGoneLocked();
    if (state == State::Failed)
        return why.c_str();
    std::size_t under = 0;
    if (state != State::Running || !monitors->pointerMonitor(&under))
        return nullptr;
    if (pictureAbandonedLocked(under))
        return noPicture.c_str();
    screencast::Aim aim;
    if (monitors->aim(&aim) && monitors->pointerDrawnIn(aim.monitor, aim.column, aim.row))
        return pointerInPicture.c_str();
    return nullptr;
}

std::uint64_t ScreenCastReader::pointerReports()
{
    std::lock_guard<std::mutex> lock(mutex);
    return monitors ? monitors->reports() : 0;
}

std::uint64_t ScreenCastReader::buffersTaken()
{
    std::lock_guard<std::mutex> lock(mutex);
    return taken;
}

void ScreenCastReader::onFormat(Stream *stream, const spa_pod *param)
{
    spa_video_info_raw info {};
    screencast::Layout layout {};
    if (spa_format_video_raw_parse(param, &info) < 0 || !layoutOf(info.format, &layout))
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stream->layout = layout;
        stream->width = int(info.size.width);
        stream->height = int(info.size.height);
        monitors->negotiated(stream->monitor, stream->width, stream->height);
        // What is shown was drawn in the old format, perhaps at another size: until the
        // next frame there is none.
        if (monitors->showing(stream->monitor)) {
            monitors->hide(stream->monitor);
            stream->blankSince = Clock::now();
        }
    }

    // Shared memory only, and the metadata: the header, the part of the frame that holds
    // video, and the cursor with its bitmap. As many buffers as the compositor likes (mutter
    // and kwin offer up to 16): a frame it has no free buffer for is dropped, a report of the
    // pointer's move with it, and with 8 mutter 43 was seen to run out while this process
    // was slow to give buffers back on a loaded machine.
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod *params[] = {
        static_cast<const spa_pod *>(spa_pod_builder_add_object(&builder,
            SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(16, 2, 16), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)))),
        static_cast<const spa_pod *>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta,
            SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
            SPA_POD_Int(int(sizeof(spa_meta_header))))),
        static_cast<const spa_pod *>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta,
            SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
            SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_region))))),
        static_cast<const spa_pod *>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta,
            SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(
                cursorMetaSize(64, 64), cursorMetaSize(1, 1), cursorMetaSize(1024, 1024)))),
    };
    pw_stream_update_params(stream->stream, params, 4);
}

// Every buffer that has come since the last call, in order, under one lock: the picture of
// each that has one replaces the one shown (whose buffer goes back to the compositor, since
// no reading can be looking at it now), and then its cursor metadata moves the pointer. So a
// tick sees a buffer whole or not at all.
void ScreenCastReader::onProcess(Stream *stream)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        while (pw_buffer *buffer = pw_stream_dequeue_buffer(stream->stream)) {
            ++taken;
            spa_buffer *spa = buffer->buffer;
            // A buffer marked corrupted carries nothing to go by, its metadata neither: mutter
            // sends one so where it could not draw the frame, with whatever metadata the
            // buffer held before.
            const auto *header = static_cast<const spa_meta_header *>(
                spa_buffer_find_meta_data(spa, SPA_META_Header, sizeof(spa_meta_header)));
            // It came all the same: while one is held, it counts towards giving that back.
            if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) {
                pw_stream_queue_buffer(stream->stream, buffer);
                if (stream->held)
                    ++stream->sinceHeld;
                continue;
            }
            screencast::Picture picture;
            const bool framed
                = pictureOf(spa, stream->layout, stream->width, stream->height, &picture);
            if (framed) {
                if (stream->held)
                    pw_stream_queue_buffer(stream->stream, stream->held);
                stream->held = buffer;
                stream->heldPicture = picture;
                stream->sinceHeld = 0;
                stream->reconnected = 0;
                stream->pictured = true;
                monitors->show(stream->monitor, picture);
            }
            const spa_meta *meta = spa_buffer_find_meta(spa, SPA_META_Cursor);
            const auto *cursor = meta && meta->size >= sizeof(spa_meta_cursor)
                ? static_cast<const spa_meta_cursor *>(meta->data)
                : nullptr;
            bool newImage = false;
            if (cursor && spa_meta_cursor_is_valid(cursor)) {
                screencast::CursorImage image;
                newImage = cursorImageOf(*meta, &image);
                if (newImage)
                    monitors->cursorImage(stream->monitor, std::move(image));
            }
            if (cursor
                && monitors->reportPointer(stream->monitor, spa_meta_cursor_is_valid(cursor),
                    cursor->position.x, cursor->position.y))
                pointerLeft = Clock::now();
            // The frame as drawn, with the pointer where this buffer's report puts it.
            if (framed)
                monitors->lookForPointer(stream->monitor, newImage);
            if (buffer != stream->held) {
                pw_stream_queue_buffer(stream->stream, buffer);
                if (stream->held)
                    ++stream->sinceHeld;
            }
        }
        // Not a picture that a change of format has taken off already.
        if (!stream->held || !monitors->showing(stream->monitor)
            || stream->sinceHeld < std::max(1, stream->buffers / 2))
            return;
    }
    keepCopy(stream);
}

// PipeWire (0.3) hands a compositor its buffers back in the order it sent them: while one is
// held, the ones sent after it come back only once the compositor has found no free buffer,
// and mutter and kwin then drop what they meant to send, a move of the pointer among it, so
// that the reading stays where the pointer was until it moves again. A frame that stays
// shown while half of the stream's buffers have come and gone (the screen still, the pointer
// moving) is therefore copied, and its buffer given back. Frames that follow each other
// quickly are never copied; a still one is copied once.
void ScreenCastReader::keepCopy(Stream *stream)
{
    // Nothing reads the copy now: the picture shown is the held buffer's. PipeWire's thread
    // is this one, so the buffer cannot be taken away meanwhile either.
    const screencast::Picture &from = stream->heldPicture;
    const std::size_t row = std::size_t(from.width) * 4;
    stream->copy.resize(row * std::size_t(from.height));
    std::size_t copied = 0;
    for (int y = 0; y < from.height && std::size_t(y) * from.stride + row <= from.bytes; ++y) {
        std::memcpy(stream->copy.data() + copied, from.pixels + std::size_t(y) * from.stride, row);
        copied += row;
    }
    pw_buffer *given = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        monitors->show(stream->monitor,
            screencast::Picture {
                stream->copy.data(), row, copied, from.width, from.height, from.layout });
        given = stream->held;
        stream->held = nullptr;
    }
    pw_stream_queue_buffer(stream->stream, given);
}

// PipeWire unmaps a buffer it takes away (the stream pauses, its format changes): the held
// one is then gone, and with it the monitor's picture until the next frame.
void ScreenCastReader::onRemoveBuffer(Stream *stream, pw_buffer *buffer)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (stream->held != buffer)
        return;
    stream->held = nullptr;
    monitors->hide(stream->monitor);
    stream->blankSince = Clock::now();
}

void ScreenCastReader::onState(Stream *stream, int now)
{
    std::lock_guard<std::mutex> lock(mutex);
    switch (pw_stream_state(now)) {
    case PW_STREAM_STATE_STREAMING:
        if (!stream->streaming && !monitors->showing(stream->monitor))
            stream->blankSince = Clock::now();
        // Back from a pause taken for an end: read again, and so is sharing, where that
        // pause was what ended it.
        if ((stream->paused || stream->reconnecting) && !stream->gone && !coreFailed
            && monitors->ended(stream->monitor)) {
            monitors->resume(stream->monitor);
            if (state == State::Failed && endedByStreams) {
                state = State::Running;
                why.clear();
                endedByStreams = false;
            }
        }
        stream->streaming = true;
        stream->streamed = true;
        stream->paused = false;
        stream->reconnecting = false;
        break;
    case PW_STREAM_STATE_PAUSED:
        stream->streaming = false;
        // (On the way to streaming again after being connected anew, it pauses too.)
        if (stream->streamed && !stream->paused && !stream->reconnecting) {
            stream->paused = true;
            stream->pausedAt = Clock::now();
        }
        break;
    case PW_STREAM_STATE_ERROR:
        stream->streaming = false;
        stream->gone = true;
        monitors->end(stream->monitor);
        break;
    case PW_STREAM_STATE_UNCONNECTED:
        stream->streaming = false;
        // Not where we disconnected it ourselves, to connect it anew.
        if (!stream->reconnecting) {
            stream->gone = true;
            monitors->end(stream->monitor);
        }
        break;
    case PW_STREAM_STATE_CONNECTING:
        break;
    }
}

// Every 100 ms on PipeWire's thread: a stream that streams without a picture is connected
// anew.
void ScreenCastReader::onTimer()
{
    std::vector<Stream *> again;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const Clock::time_point now = Clock::now();
        for (const std::unique_ptr<Stream> &stream : streams) {
            if (stream->streaming && !monitors->showing(stream->monitor)
                && !monitors->ended(stream->monitor) && stream->reconnected < reconnects
                && now - stream->blankSince >= firstFrameWait) {
                ++stream->reconnected;
                stream->reconnecting = true;
                stream->reconnectedAt = now;
                stream->streaming = false;
                again.push_back(stream.get());
            }
        }
    }
    // Each stays reconnecting until it streams again.
    for (Stream *stream : again) {
        pw_stream_disconnect(stream->stream);
        connect(stream);
    }
}

void ScreenCastReader::onCoreError(std::uint32_t id, int result)
{
    // An error of the connection itself (the daemon has gone, EPIPE) ends every stream.
    if (id != PW_ID_CORE || result != -EPIPE)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    coreFailed = true;
}

namespace {

ScreenCastReader &theReader()
{
    // Never destroyed: PipeWire's thread may still call into it while the program exits.
    static ScreenCastReader *const reader = new ScreenCastReader;
    return *reader;
}

const char x11Advice[] = " To pick colours, log in to an X11 session (\"GNOME on Xorg\" or "
                         "\"Plasma (X11)\" at the login screen).";
const char startAgain[] = " To pick colours, start Vantil again and choose a monitor to share.";

} // namespace

namespace screen {

Reader &screenCastReader()
{
    return theReader();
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
    return theReader().start(fd, streams, error);
}

void fail(Failure failure, const std::string &detail)
{
    theReader().fail(failure, detail);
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
    case Failure::NoPicture:
        return "The desktop shares the monitor under the pointer but sends no picture of it, so "
               "no colour can be picked there; the last one stays shown.";
    case Failure::PointerInPicture:
        return "The desktop draws the pointer into the picture it shares, so the pixel under the "
               "pointer is the pointer's own and no colour can be picked there; the last one "
               "stays shown. A pointer whose tip pixel is clear (such as a cross-hair with an "
               "open middle) lets colours be picked; so does a desktop that shows the pointer "
               "apart from the picture (a hardware cursor).";
    }
    return std::string();
}

std::string sentence(Wait wait, int pixels)
{
    switch (wait) {
    case Wait::CannotTell:
        return "The desktop may draw the pointer into the picture it shares, and with the pointer "
               "at the edge of a monitor it cannot be told yet whether it does, so no colour is "
               "picked there; the last one stays shown. Move the pointer away from the edge.";
    case Wait::Unmoved:
        return "The desktop may draw the pointer into the picture it shares, and does not send "
               "what the pointer looks like; until the pointer has moved it cannot be told "
               "whether it does, so no colour is picked there; the last one stays shown. Move "
               "the pointer.";
    case Wait::UnknownImage:
        return "The desktop draws the pointer into the picture it shares, here with an image that "
               "it does not send (such as the arrows over a window's edge), so no colour under "
               "it can be picked; the last one stays shown. Move the pointer away from the "
               "window's edge.";
    case Wait::Report:
        return "The desktop does not tell which of two monitors the pointer is on at their shared "
               "edge, so no colour is picked there; the last one stays shown. Move the pointer "
               "away from the edge.";
    case Wait::Coarse:
        return "The desktop tells where the pointer is only to a unit of its layout, which is "
            + std::to_string(pixels) + " x " + std::to_string(pixels)
            + " pixels on this monitor, and those pixels are not all one colour here, so no "
              "colour is picked there; the last one stays shown. Colours are picked where "
              "they are, and on a monitor at 100 %.";
    }
    return std::string();
}

} // namespace screencast
