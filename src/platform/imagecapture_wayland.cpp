// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// One piece, though long: the listeners of the capture protocol's objects and what they do on
// the reader's thread (outputs coming and going, buffer constraints, frames, cursor sessions)
// are one conversation with the compositor, in the order it holds it; the tick's side is
// monitorsreader_wayland.h's.
#include "imagecapture_wayland.h"

#include "ext-image-capture-source-v1-client.h"
#include "ext-image-copy-capture-v1-client.h"
#include "xdg-output-unstable-v1-client.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The pointer crossing from one output to the next may leave the first before the second
// says it is there, and an output's first frame takes a moment (68 to 660 ms seen on sway
// with two outputs): for this long, no reading is no failure.
constexpr auto unreadableGrace = std::chrono::seconds(2);

// How often Hyprland's request socket is asked where the pointer is, and for how long its
// answers disagree with a silent cursor session before its place is stale for certain.
constexpr std::chrono::nanoseconds checkEvery = std::chrono::milliseconds(100);
constexpr auto staleAfter = std::chrono::seconds(1);

// A capture that fails for no reason the compositor can name may be tried again; a
// compositor that fails every one is not asked on and on.
constexpr int failuresInARow = 5;

const char goneSentence[]
    = "The connection to the Wayland compositor was lost, so no more colours can be picked; the "
      "last one stays shown. Start Vantil again to pick colours.";
const char noPointerSentence[]
    = "This desktop has no pointer (no mouse or touchpad on its seat), so there is no colour "
      "under a pointer to pick; colours are picked as soon as one is there.";
const char noPlaceSentence[]
    = "The desktop does not say where the pointer is just now, so no colour under it can be "
      "picked; the last one stays shown. It keeps it to itself while it hides the pointer, or "
      "draws the pointer into the screen itself: with a software cursor "
      "(WLR_NO_HARDWARE_CURSORS=1), and while a screen recorder captures the screen with the "
      "pointer in it. Colours are picked again as soon as it says.";
const char stalePlaceSentence[]
    = "The desktop does not tell where the pointer is on this monitor just now (Hyprland tells "
      "it only when the monitor draws a frame, and this one draws none as the pointer moves), "
      "so no colour is picked there; the last one stays shown.";
const char noPictureSentence[]
    = "The output under the pointer sends no picture of itself, so no colour can be picked "
      "there; the last one stays shown.";
const char pointerDrawnSentence[]
    = "The desktop draws the pointer into the picture of the screen (a software cursor) and "
      "does not send what the pointer looks like, so no colour under the pointer can be "
      "picked; the last one stays shown. A hardware cursor lets colours be picked (on "
      "Hyprland, cursor:no_hardware_cursors set to false, where the graphics driver allows "
      "it).";

// Where red, green and blue lie in a pixel of wl_shm's formats of four bytes: their names
// give the channels of a little-endian 32-bit word, high byte first.
bool layoutOf(std::uint32_t format, screencast::Layout *layout)
{
    switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
        *layout = screencast::Layout { 2, 1, 0 };
        return true;
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        *layout = screencast::Layout { 0, 1, 2 };
        return true;
    default:
        return false;
    }
}

// A wl_buffer in shared memory of the reader's own, and where it is mapped.
struct ShmBuffer
{
    wl_buffer *buffer = nullptr;
    std::uint8_t *data = nullptr;
    std::size_t size = 0;
    std::size_t mapped = 0; // of the mapping that begins here, if one does
};

// count buffers of width x height pixels in that format, in one mapping of shared memory
// that begins at the first.
bool makeBuffers(
    wl_shm *shm, ShmBuffer *buffers, int count, int width, int height, std::uint32_t format)
{
    const int stride = width * 4;
    const std::size_t size = std::size_t(stride) * std::size_t(height);
    const std::size_t all = size * std::size_t(count);
    const int fd = memfd_create("vantil-capture", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    bool made = false;
    if (ftruncate(fd, off_t(all)) == 0) {
        void *memory = mmap(nullptr, all, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory != MAP_FAILED) {
            wl_shm_pool *pool = wl_shm_create_pool(shm, fd, int(all));
            for (int i = 0; i < count; ++i) {
                ShmBuffer &buffer = buffers[i];
                buffer.buffer
                    = wl_shm_pool_create_buffer(pool, int(size) * i, width, height, stride, format);
                buffer.size = size;
                buffer.data = static_cast<std::uint8_t *>(memory) + size * std::size_t(i);
            }
            buffers[0].mapped = all;
            wl_shm_pool_destroy(pool);
            made = true;
        }
    }
    close(fd);
    return made;
}

// Buffers made together, from the first; none may be shown any more (hidden, or the monitor
// ended) when they are freed.
void freeBuffer(ShmBuffer *first, int count = 1)
{
    for (int i = 0; i < count; ++i) {
        if (first[i].buffer)
            wl_buffer_destroy(first[i].buffer);
    }
    if (first[0].data)
        munmap(first[0].data, first[0].mapped);
    for (int i = 0; i < count; ++i)
        first[i] = ShmBuffer();
}

} // namespace

namespace screen {

// The pointer's position comes in the compositor's "transformed buffer coordinates": those of
// the picture turned the way the frame's transform says, while the buffer holds it unturned.
// This is the inverse of wl_output's transforms as compositors apply them to a buffer (90:
// a quarter turn counter-clockwise), for pixels: the last column is width - 1.
Point bufferPixel(std::uint32_t transform, int x, int y, int width, int height)
{
    switch (transform) {
    case WL_OUTPUT_TRANSFORM_90:
        return Point { y, height - 1 - x };
    case WL_OUTPUT_TRANSFORM_180:
        return Point { width - 1 - x, height - 1 - y };
    case WL_OUTPUT_TRANSFORM_270:
        return Point { width - 1 - y, x };
    case WL_OUTPUT_TRANSFORM_FLIPPED:
        return Point { width - 1 - x, y };
    case WL_OUTPUT_TRANSFORM_FLIPPED_90:
        return Point { y, x };
    case WL_OUTPUT_TRANSFORM_FLIPPED_180:
        return Point { x, height - 1 - y };
    case WL_OUTPUT_TRANSFORM_FLIPPED_270:
        return Point { width - 1 - y, height - 1 - x };
    default:
        return Point { x, y };
    }
}

} // namespace screen

struct ImageCaptureReader::Output
{
    ImageCaptureReader *reader = nullptr;
    std::uint32_t name = 0; // the global's
    wl_output *output = nullptr;
    // Its pixels to a unit of the desktop's layout, as wl_output says (from version 2): a
    // fractional scale is said rounded up (1.5 as 2).
    int scale = 1;
    std::size_t monitor = 0;
    // Its place and size in units of the desktop's layout, as the user sees it (xdg-output),
    // where told.
    zxdg_output_v1 *description = nullptr;
    int logicalX = 0;
    int logicalY = 0;
    int logicalWidth = 0;
    int logicalHeight = 0;
    ext_image_capture_source_v1 *source = nullptr;
    ext_image_copy_capture_session_v1 *session = nullptr;
    ext_image_copy_capture_cursor_session_v1 *cursor = nullptr;
    ext_image_copy_capture_frame_v1 *frame = nullptr;

    // The buffer constraints as they come, until their done.
    int offeredWidth = 0;
    int offeredHeight = 0;
    std::optional<std::uint32_t> offeredFormat;
    // ... and as taken.
    int width = 0;
    int height = 0;
    std::uint32_t format = 0;

    using Buffer = ShmBuffer;
    Buffer buffers[2];
    int back = 0; // the one the compositor copies into; the other is shown
    std::uint32_t frameTransform = WL_OUTPUT_TRANSFORM_NORMAL; // of the frame on its way
    std::uint32_t transform = WL_OUTPUT_TRANSFORM_NORMAL; // of the frame shown
    int failures = 0;
    bool framed = false; // a frame is ready in the back buffer, to be shown with its batch
    bool shown = false; // ... and one in the other, shown

    // The pointer's own image, captured through the cursor session (one buffer, ARGB8888),
    // and the hotspot that comes with it; what the output's frames may have drawn in.
    ext_image_copy_capture_session_v1 *sprite = nullptr;
    ext_image_copy_capture_frame_v1 *spriteFrame = nullptr;
    int spriteOfferedWidth = 0;
    int spriteOfferedHeight = 0;
    bool spriteArgbOffered = false;
    Buffer spriteBuffer;
    int spriteWidth = 0;
    int spriteHeight = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    bool newSprite = false; // in this batch

    // The cursor session's state: whether the pointer is on the output, and the last position
    // it was sent, which wlroots never sends again while it holds; a new session's is 0, 0.
    bool entered = false;
    int x = 0;
    int y = 0;
    std::uint64_t heard = 0; // cursor events, all told
    Clock::time_point heardAt {}; // ... the latest's
    // When the state last changed, in the reader's count of changes; 0 once it is taken up.
    std::uint64_t changed = 0;
};

struct ImageCaptureReader::Listeners
{
    static void global(void *data, wl_registry *, std::uint32_t name, const char *interface,
        std::uint32_t version);
    static void globalRemove(void *data, wl_registry *, std::uint32_t name);
    static void capabilities(void *data, wl_seat *, std::uint32_t capabilities);
    static void seatName(void *, wl_seat *, const char *) { }

    static void geometry(void *, wl_output *, std::int32_t, std::int32_t, std::int32_t,
        std::int32_t, std::int32_t, const char *, const char *, std::int32_t)
    {
    }
    static void mode(void *, wl_output *, std::uint32_t, std::int32_t, std::int32_t, std::int32_t)
    {
    }
    static void outputDone(void *, wl_output *) { }
    static void scale(void *data, wl_output *, std::int32_t factor);
    static void outputName(void *, wl_output *, const char *) { }

    static void logicalPosition(void *data, zxdg_output_v1 *, std::int32_t x, std::int32_t y);
    static void logicalSize(void *data, zxdg_output_v1 *, std::int32_t width, std::int32_t height);
    static void descriptionDone(void *, zxdg_output_v1 *) { }
    static void descriptionName(void *, zxdg_output_v1 *, const char *) { }

    static void bufferSize(
        void *data, ext_image_copy_capture_session_v1 *, std::uint32_t width, std::uint32_t height);
    static void shmFormat(void *data, ext_image_copy_capture_session_v1 *, std::uint32_t format);
    static void dmabufDevice(void *, ext_image_copy_capture_session_v1 *, wl_array *) { }
    static void dmabufFormat(void *, ext_image_copy_capture_session_v1 *, std::uint32_t, wl_array *)
    {
    }
    static void done(void *data, ext_image_copy_capture_session_v1 *);
    static void stopped(void *data, ext_image_copy_capture_session_v1 *);

    static void transform(void *data, ext_image_copy_capture_frame_v1 *, std::uint32_t transform);
    static void damage(void *, ext_image_copy_capture_frame_v1 *, std::int32_t, std::int32_t,
        std::int32_t, std::int32_t)
    {
    }
    static void presentationTime(
        void *, ext_image_copy_capture_frame_v1 *, std::uint32_t, std::uint32_t, std::uint32_t)
    {
    }
    static void ready(void *data, ext_image_copy_capture_frame_v1 *);
    static void failed(void *data, ext_image_copy_capture_frame_v1 *, std::uint32_t reason);

    static void enter(void *data, ext_image_copy_capture_cursor_session_v1 *);
    static void leave(void *data, ext_image_copy_capture_cursor_session_v1 *);
    static void position(
        void *data, ext_image_copy_capture_cursor_session_v1 *, std::int32_t x, std::int32_t y);
    // The hotspot's offset in the cursor's own image (the position already is the
    // hotspot's), taken with the next image.
    static void hotspot(
        void *data, ext_image_copy_capture_cursor_session_v1 *, std::int32_t x, std::int32_t y);

    static void spriteSize(
        void *data, ext_image_copy_capture_session_v1 *, std::uint32_t width, std::uint32_t height);
    static void spriteFormat(void *data, ext_image_copy_capture_session_v1 *, std::uint32_t format);
    static void spriteDone(void *data, ext_image_copy_capture_session_v1 *);
    static void spriteStopped(void *data, ext_image_copy_capture_session_v1 *);
    static void spriteTransform(void *, ext_image_copy_capture_frame_v1 *, std::uint32_t) { }
    static void spriteReady(void *data, ext_image_copy_capture_frame_v1 *);
    static void spriteFailed(void *data, ext_image_copy_capture_frame_v1 *, std::uint32_t reason);

    static const wl_registry_listener registry;
    static const wl_seat_listener seat;
    static const wl_output_listener output;
    static const zxdg_output_v1_listener description;
    static const ext_image_copy_capture_session_v1_listener session;
    static const ext_image_copy_capture_frame_v1_listener frame;
    static const ext_image_copy_capture_cursor_session_v1_listener cursor;
    static const ext_image_copy_capture_session_v1_listener spriteSession;
    static const ext_image_copy_capture_frame_v1_listener spriteFrame;
};

const wl_registry_listener ImageCaptureReader::Listeners::registry = { global, globalRemove };
const wl_seat_listener ImageCaptureReader::Listeners::seat = { capabilities, seatName };
const wl_output_listener ImageCaptureReader::Listeners::output
    = { geometry, mode, outputDone, scale, outputName, outputName };
const zxdg_output_v1_listener ImageCaptureReader::Listeners::description
    = { logicalPosition, logicalSize, descriptionDone, descriptionName, descriptionName };
const ext_image_copy_capture_session_v1_listener ImageCaptureReader::Listeners::session
    = { bufferSize, shmFormat, dmabufDevice, dmabufFormat, done, stopped };
const ext_image_copy_capture_frame_v1_listener ImageCaptureReader::Listeners::frame
    = { transform, damage, presentationTime, ready, failed };
const ext_image_copy_capture_cursor_session_v1_listener ImageCaptureReader::Listeners::cursor
    = { enter, leave, position, hotspot };
const ext_image_copy_capture_session_v1_listener ImageCaptureReader::Listeners::spriteSession
    = { spriteSize, spriteFormat, dmabufDevice, dmabufFormat, spriteDone, spriteStopped };
const ext_image_copy_capture_frame_v1_listener ImageCaptureReader::Listeners::spriteFrame
    = { spriteTransform, damage, presentationTime, spriteReady, spriteFailed };

void ImageCaptureReader::Listeners::global(void *data, wl_registry *registry, std::uint32_t name,
    const char *interface, std::uint32_t version)
{
    auto *reader = static_cast<ImageCaptureReader *>(data);
    const std::string_view is(interface);
    if (is == wl_output_interface.name) {
        reader->addOutput(name, version);
    } else if (is == wl_shm_interface.name && !reader->shm) {
        reader->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (is == wl_seat_interface.name && !reader->seat) {
        // The first seat: a desktop of several seats has one pointer on each, and the user's
        // is the default one, which compositors announce first.
        reader->seat = static_cast<wl_seat *>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 2u)));
        wl_seat_add_listener(reader->seat, &seat, reader);
    } else if (is == ext_image_copy_capture_manager_v1_interface.name) {
        reader->captureManager = static_cast<ext_image_copy_capture_manager_v1 *>(
            wl_registry_bind(registry, name, &ext_image_copy_capture_manager_v1_interface, 1));
    } else if (is == ext_output_image_capture_source_manager_v1_interface.name) {
        reader->sourceManager
            = static_cast<ext_output_image_capture_source_manager_v1 *>(wl_registry_bind(
                registry, name, &ext_output_image_capture_source_manager_v1_interface, 1));
    } else if (is == zxdg_output_manager_v1_interface.name && !reader->outputManager) {
        reader->outputManager = static_cast<zxdg_output_manager_v1 *>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
        for (const auto &output : reader->outputs)
            reader->describeOutput(output.get());
    } else if (is.substr(0, 9) == "hyprland_") {
        reader->hyprland = true;
    }
}

void ImageCaptureReader::Listeners::globalRemove(void *data, wl_registry *, std::uint32_t name)
{
    static_cast<ImageCaptureReader *>(data)->removeOutput(name);
}

void ImageCaptureReader::Listeners::scale(void *data, wl_output *, std::int32_t factor)
{
    auto *output = static_cast<Output *>(data);
    output->scale = factor;
    // Until it has its sessions, the output has no monitor yet: it is scaled as it gets one.
    if (output->source) {
        std::lock_guard<std::mutex> lock(output->reader->mutex);
        output->reader->monitors->scaled(output->monitor, factor);
    }
}

void ImageCaptureReader::Listeners::logicalPosition(
    void *data, zxdg_output_v1 *, std::int32_t x, std::int32_t y)
{
    auto *output = static_cast<Output *>(data);
    output->logicalX = x;
    output->logicalY = y;
    output->reader->placeOutput(output);
}

void ImageCaptureReader::Listeners::logicalSize(
    void *data, zxdg_output_v1 *, std::int32_t width, std::int32_t height)
{
    auto *output = static_cast<Output *>(data);
    output->logicalWidth = width;
    output->logicalHeight = height;
    output->reader->placeOutput(output);
    // The place the pointer has is mapped anew with it.
    if (output->source && output->entered)
        output->reader->cursorChanged(output, false);
}

void ImageCaptureReader::Listeners::capabilities(void *data, wl_seat *, std::uint32_t capabilities)
{
    static_cast<ImageCaptureReader *>(data)->pointerCapability(
        capabilities & WL_SEAT_CAPABILITY_POINTER);
}

void ImageCaptureReader::Listeners::bufferSize(
    void *data, ext_image_copy_capture_session_v1 *, std::uint32_t width, std::uint32_t height)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    // Sizes beyond int are no output's; they are taken as none.
    output->offeredWidth = width <= 1u << 15 ? int(width) : 0;
    output->offeredHeight = height <= 1u << 15 ? int(height) : 0;
}

void ImageCaptureReader::Listeners::shmFormat(
    void *data, ext_image_copy_capture_session_v1 *, std::uint32_t format)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    screencast::Layout layout {};
    if (!output->offeredFormat && layoutOf(format, &layout))
        output->offeredFormat = format;
}

void ImageCaptureReader::Listeners::done(void *data, ext_image_copy_capture_session_v1 *)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    output->reader->constraintsDone(output);
}

void ImageCaptureReader::Listeners::stopped(void *data, ext_image_copy_capture_session_v1 *)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    output->reader->stopOutput(output);
}

void ImageCaptureReader::Listeners::transform(
    void *data, ext_image_copy_capture_frame_v1 *, std::uint32_t transform)
{
    static_cast<ImageCaptureReader::Output *>(data)->frameTransform = transform;
}

void ImageCaptureReader::Listeners::ready(void *data, ext_image_copy_capture_frame_v1 *)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    output->reader->frameReady(output);
}

void ImageCaptureReader::Listeners::failed(
    void *data, ext_image_copy_capture_frame_v1 *, std::uint32_t reason)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    output->reader->frameFailed(output, reason);
}

// An enter comes with the position it is at in the same batch, unless that is the last one
// sent (back where it left, or a first visit at 0, 0): the place is the last one sent.
void ImageCaptureReader::Listeners::enter(void *data, ext_image_copy_capture_cursor_session_v1 *)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    output->entered = true;
    output->reader->cursorChanged(output);
}

void ImageCaptureReader::Listeners::leave(void *data, ext_image_copy_capture_cursor_session_v1 *)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    output->entered = false;
    output->reader->cursorChanged(output);
}

void ImageCaptureReader::Listeners::position(
    void *data, ext_image_copy_capture_cursor_session_v1 *, std::int32_t x, std::int32_t y)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    // One that comes while the pointer is not on the output says nothing of where it is, but
    // it is the last one sent: an enter at that place brings no other.
    output->x = x;
    output->y = y;
    output->reader->cursorChanged(output);
}

void ImageCaptureReader::Listeners::hotspot(
    void *data, ext_image_copy_capture_cursor_session_v1 *, std::int32_t x, std::int32_t y)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    output->hotspotX = x;
    output->hotspotY = y;
}

void ImageCaptureReader::Listeners::spriteSize(
    void *data, ext_image_copy_capture_session_v1 *, std::uint32_t width, std::uint32_t height)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    // A pointer's image is small; a larger one is taken as none.
    output->spriteOfferedWidth = width <= 1024 ? int(width) : 0;
    output->spriteOfferedHeight = height <= 1024 ? int(height) : 0;
}

void ImageCaptureReader::Listeners::spriteFormat(
    void *data, ext_image_copy_capture_session_v1 *, std::uint32_t format)
{
    if (format == WL_SHM_FORMAT_ARGB8888)
        static_cast<ImageCaptureReader::Output *>(data)->spriteArgbOffered = true;
}

void ImageCaptureReader::Listeners::spriteDone(void *data, ext_image_copy_capture_session_v1 *)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    output->reader->spriteConstraintsDone(output);
}

void ImageCaptureReader::Listeners::spriteStopped(void *data, ext_image_copy_capture_session_v1 *)
{
    static_cast<ImageCaptureReader::Output *>(data)->reader->stopSprite(
        static_cast<ImageCaptureReader::Output *>(data));
}

void ImageCaptureReader::Listeners::spriteReady(void *data, ext_image_copy_capture_frame_v1 *)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    output->reader->spriteReady(output);
}

void ImageCaptureReader::Listeners::spriteFailed(
    void *data, ext_image_copy_capture_frame_v1 *, std::uint32_t reason)
{
    auto *output = static_cast<ImageCaptureReader::Output *>(data);
    ext_image_copy_capture_frame_v1_destroy(output->spriteFrame);
    output->spriteFrame = nullptr;
    // New constraints come with their done, which captures again; else there is no image.
    if (reason == EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED)
        output->reader->stopSprite(output);
}

ImageCaptureReader::ImageCaptureReader() = default;

ImageCaptureReader::~ImageCaptureReader()
{
    if (thread.joinable()) {
        stopping = true;
        const std::uint64_t one = 1;
        if (write(wake, &one, sizeof one) < 0) {
            // An eventfd's counter does not fill up with one write: this cannot fail.
        }
        thread.join();
    }
    for (const auto &output : outputs) {
        stopOutput(output.get());
        if (output->description)
            zxdg_output_v1_destroy(output->description);
        if (output->output)
            wl_output_destroy(output->output);
    }
    if (outputManager)
        zxdg_output_manager_v1_destroy(outputManager);
    if (pointer)
        wl_pointer_destroy(pointer);
    if (seat)
        wl_seat_destroy(seat);
    if (shm)
        wl_shm_destroy(shm);
    if (captureManager)
        ext_image_copy_capture_manager_v1_destroy(captureManager);
    if (sourceManager)
        ext_output_image_capture_source_manager_v1_destroy(sourceManager);
    if (registry)
        wl_registry_destroy(registry);
    if (display)
        wl_display_disconnect(display);
    if (wake >= 0)
        close(wake);
    if (checkTimer >= 0)
        close(checkTimer);
}

bool ImageCaptureReader::start(const char *name)
{
    display = wl_display_connect(name);
    if (!display)
        return false;
    monitors.emplace(std::vector<screencast::Stream>());
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &Listeners::registry, this);
    // The globals; then what the seat can do and each output's constraints.
    if (wl_display_roundtrip(display) < 0 || !captureManager || !sourceManager || !shm || !seat)
        return false;
    announced = true;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (hyprland) {
            monitors->placesCut();
            monitors->imagesAwaited();
        }
    }
    for (const auto &output : outputs)
        addOutput(output->name, 0);
    if (wl_display_roundtrip(display) < 0)
        return false;
    takeUpCursors();
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
        return false;
    // Ten times a second: a request costs Hyprland's main loop little, and a stale place is
    // found within a tenth of a second or two.
    requestSocket = hyprland ? hyprland::requestSocket() : std::string();
    if (!requestSocket.empty()) {
        checkTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        const itimerspec every { { 0, checkEvery.count() }, { 0, checkEvery.count() } };
        if (checkTimer >= 0)
            timerfd_settime(checkTimer, 0, &every, nullptr);
    }
    thread = std::thread(&ImageCaptureReader::serve, this);
    return true;
}

// Until the globals are known, an output is only noted; then it gets its sessions (version
// 0 here: the call from start() for one noted before).
void ImageCaptureReader::addOutput(std::uint32_t name, std::uint32_t version)
{
    Output *output = nullptr;
    if (version) {
        auto made = std::make_unique<Output>();
        made->reader = this;
        made->name = name;
        made->output = static_cast<wl_output *>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
        wl_output_add_listener(made->output, &Listeners::output, made.get());
        output = made.get();
        outputs.push_back(std::move(made));
        describeOutput(output);
        if (!announced)
            return;
    } else {
        for (const auto &noted : outputs) {
            if (noted->name == name)
                output = noted.get();
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        output->monitor = monitors->add(screencast::Stream {});
        monitors->scaled(output->monitor, output->scale);
    }
    output->source
        = ext_output_image_capture_source_manager_v1_create_source(sourceManager, output->output);
    placeOutput(output);
    // Without the cursor painted in: the pixel under the pointer is the screen's.
    output->session
        = ext_image_copy_capture_manager_v1_create_session(captureManager, output->source, 0);
    ext_image_copy_capture_session_v1_add_listener(output->session, &Listeners::session, output);
    if (pointer)
        startCursorSession(output);
}

void ImageCaptureReader::describeOutput(Output *output)
{
    if (!outputManager || output->description)
        return;
    output->description = zxdg_output_manager_v1_get_xdg_output(outputManager, output->output);
    zxdg_output_v1_add_listener(output->description, &Listeners::description, output);
}

// Where Hyprland cuts places toward 0, a claim at an output's left or top edge may be the
// output's beside it: the layout says which lies there (see SharedMonitors::awaitedClaim()).
// Elsewhere places are rounded, and the layout is not needed.
void ImageCaptureReader::placeOutput(Output *output)
{
    if (!hyprland || !output->source)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    monitors->placed(output->monitor,
        screencast::Stream {
            0, output->logicalX, output->logicalY, output->logicalWidth, output->logicalHeight });
}

void ImageCaptureReader::removeOutput(std::uint32_t name)
{
    for (auto it = outputs.begin(); it != outputs.end(); ++it) {
        if ((*it)->name == name) {
            stopOutput(it->get());
            if ((*it)->description)
                zxdg_output_v1_destroy((*it)->description);
            wl_output_destroy((*it)->output);
            outputs.erase(it);
            return;
        }
    }
}

void ImageCaptureReader::startCursorSession(Output *output)
{
    if (!output->source || output->cursor)
        return;
    output->cursor = ext_image_copy_capture_manager_v1_create_pointer_cursor_session(
        captureManager, output->source, pointer);
    output->entered = false;
    output->x = output->y = 0;
    output->hotspotX = output->hotspotY = 0;
    ext_image_copy_capture_cursor_session_v1_add_listener(
        output->cursor, &Listeners::cursor, output);
    // The pointer's image, to tell where a compositor draws it into the output's frames
    // though it was not asked to (one that copies its framebuffer, a software cursor in it).
    output->sprite = ext_image_copy_capture_cursor_session_v1_get_capture_session(output->cursor);
    ext_image_copy_capture_session_v1_add_listener(
        output->sprite, &Listeners::spriteSession, output);
}

void ImageCaptureReader::spriteConstraintsDone(Output *output)
{
    const bool argb = output->spriteArgbOffered;
    output->spriteArgbOffered = false;
    if (output->spriteFrame) {
        ext_image_copy_capture_frame_v1_destroy(output->spriteFrame);
        output->spriteFrame = nullptr;
    }
    freeBuffer(&output->spriteBuffer);
    output->spriteWidth = output->spriteOfferedWidth;
    output->spriteHeight = output->spriteOfferedHeight;
    if (argb && output->spriteWidth > 0 && output->spriteHeight > 0
        && makeBuffers(shm, &output->spriteBuffer, 1, output->spriteWidth, output->spriteHeight,
            WL_SHM_FORMAT_ARGB8888)) {
        captureSprite(output);
    } else if (hyprland) {
        // Only the image's size is taken from Hyprland; where it offers no image to capture, a
        // box of a large pointer's size (64 pixels) stands for it.
        screencast::CursorImage box;
        box.width = box.height = 64;
        box.rgba.resize(64 * 64 * 4);
        box.boxOnly = true;
        std::lock_guard<std::mutex> lock(mutex);
        monitors->cursorImage(output->monitor, std::move(box));
    }
}

void ImageCaptureReader::captureSprite(Output *output)
{
    if (output->spriteFrame)
        return;
    output->spriteFrame = ext_image_copy_capture_session_v1_create_frame(output->sprite);
    ext_image_copy_capture_frame_v1_add_listener(
        output->spriteFrame, &Listeners::spriteFrame, output);
    ext_image_copy_capture_frame_v1_attach_buffer(output->spriteFrame, output->spriteBuffer.buffer);
    ext_image_copy_capture_frame_v1_damage_buffer(
        output->spriteFrame, 0, 0, output->spriteWidth, output->spriteHeight);
    ext_image_copy_capture_frame_v1_capture(output->spriteFrame);
}

// The image as straight red, green, blue and alpha bytes (the buffer's are premultiplied,
// little-endian words: blue first), with the hotspot that came before it; then the next one
// is waited for.
void ImageCaptureReader::spriteReady(Output *output)
{
    ext_image_copy_capture_frame_v1_destroy(output->spriteFrame);
    output->spriteFrame = nullptr;
    screencast::CursorImage image;
    image.width = output->spriteWidth;
    image.height = output->spriteHeight;
    image.hotspotX = output->hotspotX;
    image.hotspotY = output->hotspotY;
    image.rgba.resize(std::size_t(image.width) * std::size_t(image.height) * 4);
    // Hyprland's image is clear where the pointer is and black elsewhere, and its hotspot may
    // be in units of the layout: only its size tells anything.
    image.boxOnly = hyprland;
    const std::uint8_t *from = output->spriteBuffer.data;
    for (std::size_t at = 0; at < image.rgba.size(); at += 4) {
        const unsigned alpha = from[at + 3];
        for (int channel = 0; channel < 3; ++channel) {
            const unsigned value = from[at + 2 - std::size_t(channel)];
            image.rgba[at + std::size_t(channel)]
                = std::uint8_t(alpha ? std::min(255u, (value * 255 + alpha / 2) / alpha) : 0u);
        }
        image.rgba[at + 3] = std::uint8_t(alpha);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        monitors->cursorImage(output->monitor, std::move(image));
    }
    output->newSprite = true;
    captureSprite(output);
}

void ImageCaptureReader::stopSprite(Output *output)
{
    if (output->spriteFrame)
        ext_image_copy_capture_frame_v1_destroy(output->spriteFrame);
    if (output->sprite)
        ext_image_copy_capture_session_v1_destroy(output->sprite);
    output->spriteFrame = nullptr;
    output->sprite = nullptr;
    freeBuffer(&output->spriteBuffer);
}

void ImageCaptureReader::pointerCapability(bool present)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        hasPointer = present;
    }
    if (present && !pointer) {
        pointer = wl_seat_get_pointer(seat);
        for (const auto &output : outputs)
            startCursorSession(output.get());
    } else if (!present && pointer) {
        for (const auto &output : outputs) {
            stopSprite(output.get());
            if (output->cursor) {
                ext_image_copy_capture_cursor_session_v1_destroy(output->cursor);
                output->cursor = nullptr;
            }
            output->entered = false;
            output->x = output->y = 0;
            if (output->source)
                cursorChanged(output.get(), false);
        }
        wl_pointer_destroy(pointer);
        pointer = nullptr;
    }
}

// New constraints: buffers of that size and format, then a capture into one. The first
// comes right after the session is made, and again whenever the output changes its mode.
void ImageCaptureReader::constraintsDone(Output *output)
{
    const std::optional<std::uint32_t> format = output->offeredFormat;
    output->offeredFormat.reset();
    const bool same = format && *format == output->format && output->width == output->offeredWidth
        && output->height == output->offeredHeight && output->buffers[0].buffer;
    if (same) {
        if (!output->frame)
            capture(output);
        return;
    }
    if (output->frame) {
        ext_image_copy_capture_frame_v1_destroy(output->frame);
        output->frame = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        monitors->hide(output->monitor);
        monitors->negotiated(output->monitor, output->offeredWidth, output->offeredHeight);
    }
    freeBuffers(output);
    output->width = output->offeredWidth;
    output->height = output->offeredHeight;
    output->format = format.value_or(0);
    // No format of four bytes that it knows (a compositor that offers only dma-bufs): the
    // output shows nothing, and the pointer on it reads nothing.
    if (!format || output->width <= 0 || output->height <= 0)
        return;

    makeBuffers(shm, output->buffers, 2, output->width, output->height, *format);
    // The place the pointer has is measured against the new size.
    if (output->entered)
        cursorChanged(output, false);
    if (output->buffers[0].buffer)
        capture(output);
}

// One frame at a time, and none into the back buffer while a frame there waits to be shown.
void ImageCaptureReader::capture(Output *output)
{
    if (output->frame || output->framed)
        return;
    output->frame = ext_image_copy_capture_session_v1_create_frame(output->session);
    ext_image_copy_capture_frame_v1_add_listener(output->frame, &Listeners::frame, output);
    ext_image_copy_capture_frame_v1_attach_buffer(
        output->frame, output->buffers[output->back].buffer);
    // Whatever it last held is stale: the compositor is asked for the whole picture.
    ext_image_copy_capture_frame_v1_damage_buffer(
        output->frame, 0, 0, output->width, output->height);
    ext_image_copy_capture_frame_v1_capture(output->frame);
}

// The frame is shown with the rest of its batch (takeUpCursors()): with the places its
// batch brings, against which the pointer it may have drawn in is judged.
void ImageCaptureReader::frameReady(Output *output)
{
    ext_image_copy_capture_frame_v1_destroy(output->frame);
    output->frame = nullptr;
    output->failures = 0;
    output->framed = true;
}

screencast::Picture ImageCaptureReader::pictureOf(const Output *output, int buffer) const
{
    screencast::Picture picture;
    picture.pixels = output->buffers[buffer].data;
    picture.stride = std::size_t(output->width) * 4;
    picture.bytes = output->buffers[buffer].size;
    picture.width = output->width;
    picture.height = output->height;
    layoutOf(output->format, &picture.layout);
    return picture;
}

// With the mutex held.
void ImageCaptureReader::showFrameLocked(Output *output)
{
    monitors->show(output->monitor, pictureOf(output, output->back));
    output->transform = output->frameTransform;
}

void ImageCaptureReader::frameFailed(Output *output, std::uint32_t reason)
{
    ext_image_copy_capture_frame_v1_destroy(output->frame);
    output->frame = nullptr;
    switch (reason) {
    case EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED:
        stopOutput(output);
        break;
    case EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS:
        // New constraints are on their way; their done captures again.
        break;
    default:
        if (++output->failures < failuresInARow) {
            capture(output);
        } else {
            // Nothing will show what the output shows from now on: its last picture, of no
            // known moment, is not read as the screen.
            std::lock_guard<std::mutex> lock(mutex);
            monitors->hide(output->monitor);
        }
        break;
    }
}

// The output is gone, or its session has stopped: nothing more of it is read.
void ImageCaptureReader::stopOutput(Output *output)
{
    stopSprite(output);
    if (output->source) {
        std::lock_guard<std::mutex> lock(mutex);
        monitors->end(output->monitor);
    }
    if (output->frame)
        ext_image_copy_capture_frame_v1_destroy(output->frame);
    if (output->cursor)
        ext_image_copy_capture_cursor_session_v1_destroy(output->cursor);
    if (output->session)
        ext_image_copy_capture_session_v1_destroy(output->session);
    if (output->source)
        ext_image_capture_source_v1_destroy(output->source);
    output->frame = nullptr;
    output->cursor = nullptr;
    output->session = nullptr;
    output->source = nullptr;
    freeBuffers(output);
}

void ImageCaptureReader::freeBuffers(Output *output)
{
    output->framed = false;
    output->shown = false;
    freeBuffer(output->buffers, 2);
}

// A batch of the compositor's events may say where the pointer is in several steps: enter,
// then the new position. What it says is taken up once the whole batch has been dispatched
// (takeUpCursors()), so that a tick never reads the place of the enter before the position
// that comes with it: the old one, where the pointer last left the output.
void ImageCaptureReader::cursorChanged(Output *output, bool event)
{
    output->changed = ++changes;
    if (event) {
        ++eventsInBatch;
        ++output->heard;
        output->heardAt = Clock::now();
    }
}

// The batch's frames and the outputs' changes, in the order they were made, under one lock;
// then each frame is judged by the pointer as its batch places it, and the next is asked for.
void ImageCaptureReader::takeUpCursors()
{
    std::vector<Output *> changedOutputs;
    std::vector<Output *> framedOutputs;
    for (const auto &output : outputs) {
        if (output->framed) {
            framedOutputs.push_back(output.get());
            // A turned output's place is mapped anew, with the picture it is read on.
            if (output->frameTransform != output->transform && !output->changed)
                output->changed = ++changes;
        }
        if (output->changed)
            changedOutputs.push_back(output.get());
    }
    if (!changedOutputs.empty() || !framedOutputs.empty()) {
        std::sort(changedOutputs.begin(), changedOutputs.end(),
            [](const Output *a, const Output *b) { return a->changed < b->changed; });
        std::lock_guard<std::mutex> lock(mutex);
        for (Output *output : framedOutputs)
            showFrameLocked(output);
        for (Output *output : changedOutputs) {
            output->changed = 0;
            reportLocked(output);
        }
        for (Output *output : framedOutputs) {
            // The pointer's image is laid over the picture as the user sees it; on a turned
            // output it is not, and such frames are taken to carry no pointer. The frame
            // shown until now is still whole: the next is not asked for yet.
            const screencast::Picture before = pictureOf(output, output->back ^ 1);
            monitors->lookForPointer(output->monitor, output->newSprite,
                output->transform == WL_OUTPUT_TRANSFORM_NORMAL, output->shown ? &before : nullptr);
        }
    }
    // A new image counts with the frames of its own batch only.
    for (const auto &output : outputs)
        output->newSprite = false;
    for (Output *output : framedOutputs) {
        output->framed = false;
        output->shown = true;
        ++frames;
        // The buffer shown until now is no longer read: the next frame goes into it.
        output->back ^= 1;
        capture(output);
    }
    cursorEvents += eventsInBatch;
    eventsInBatch = 0;
}

// The pointer's place on the output, mapped into the buffer of the frame shown; or the
// pointer gone from it. With the mutex held.
void ImageCaptureReader::reportLocked(Output *output)
{
    if (!output->source)
        return;
    if (!hyprland) {
        const screen::Point pixel = screen::bufferPixel(
            output->transform, output->x, output->y, output->width, output->height);
        monitors->reportPointer(output->monitor, output->entered, pixel.x, pixel.y);
        return;
    }
    // In units of the layout, cut to whole ones: the pointer is somewhere in the pixels that
    // the unit x, y covers, as the user sees the output (turned a quarter, its buffer's width
    // is its height). Scaled by the output's pixels to a unit, from its logical size where
    // told (1.5 at 150 %), else from wl_output's whole scale.
    const bool quarter = output->transform & 1;
    const int seenWidth = quarter ? output->height : output->width;
    const int seenHeight = quarter ? output->width : output->height;
    const double scaleX
        = output->logicalWidth > 0 ? double(seenWidth) / output->logicalWidth : output->scale;
    const double scaleY
        = output->logicalHeight > 0 ? double(seenHeight) / output->logicalHeight : output->scale;
    const int left = int(std::floor(output->x * scaleX));
    const int top = int(std::floor(output->y * scaleY));
    const int right = std::max(left, int(std::ceil((output->x + 1) * scaleX)) - 1);
    const int bottom = std::max(top, int(std::ceil((output->y + 1) * scaleY)) - 1);
    const screen::Point a
        = screen::bufferPixel(output->transform, left, top, output->width, output->height);
    const screen::Point b
        = screen::bufferPixel(output->transform, right, bottom, output->width, output->height);
    monitors->reportPointer(output->monitor, output->entered, std::min(a.x, b.x),
        std::min(a.y, b.y), std::abs(a.x - b.x) + 1, std::abs(a.y - b.y) + 1);
}

void ImageCaptureReader::serve()
{
    const int fd = wl_display_get_fd(display);
    while (!stopping) {
        bool lost = false;
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                lost = true;
                break;
            }
            takeUpCursors();
        }
        if (lost)
            break;
        // What the handlers asked for; where the socket is full, the rest when it drains.
        short events = POLLIN;
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display);
                break;
            }
            events |= POLLOUT;
        }
        pollfd fds[4] = { { fd, events, 0 }, { wake, POLLIN, 0 }, { checkTimer, POLLIN, 0 },
            { placeRequest.fd(), POLLIN, 0 } };
        if (poll(fds, 4, -1) < 0) {
            wl_display_cancel_read(display);
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents) {
            wl_display_cancel_read(display);
            return;
        }
        if (fds[2].revents)
            checkPlace();
        if (fds[3].revents) {
            bool answered = false;
            screen::Point place {};
            if (placeRequest.take(&answered, &place))
                placeAnswered(answered, place);
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (wl_display_read_events(display) < 0)
                break;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0)
            break;
        takeUpCursors();
    }
    if (stopping)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    gone = true;
}

const char *ImageCaptureReader::unreadableLocked() const
{
    if (gone)
        return goneSentence;
    if (!hasPointer)
        return noPointerSentence;
    screencast::Aim aim;
    if (!monitors->aim(&aim))
        return noPlaceSentence;
    if (!monitors->showing(aim.monitor))
        return noPictureSentence;
    return nullptr;
}

// Asks Hyprland's socket where the pointer is, where a cursor session has it on an output; an
// answer that has not come since the last tick is not waited for (Hyprland's main loop busy).
void ImageCaptureReader::checkPlace()
{
    std::uint64_t expirations = 0;
    if (read(checkTimer, &expirations, sizeof expirations) < 0) {
        // Woken with nothing to read: another tick took it.
    }
    placeRequest.cancel();
    askedFor = nullptr;
    std::size_t monitor = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!monitors->pointerMonitor(&monitor))
            return;
    }
    for (const auto &output : outputs) {
        if (output->source && output->monitor == monitor && output->entered)
            askedFor = output.get();
    }
    if (askedFor && !placeRequest.ask(requestSocket))
        askedFor = nullptr;
}

// The place in units of the layout that the output's cursor session last told, against the
// socket's: the cursor session is current where they agree, and where it told a place a
// moment ago (a moving pointer's place comes with every frame, a few milliseconds behind the
// socket's). Where it has told nothing for a while and they disagree, the place may be stale:
// nothing is read there until it tells one again or they agree. It is stale for certain, and
// said, once they have disagreed for a second with nothing told (a compositor slow to draw,
// on a loaded machine, tells the place a few frames late, but not a second).
void ImageCaptureReader::placeAnswered(bool answered, screen::Point place)
{
    Output *output = askedFor;
    askedFor = nullptr;
    if (!answered || !output)
        return;
    const bool agree
        = output->logicalX + output->x == place.x && output->logicalY + output->y == place.y;
    const bool quiet = Clock::now() - output->heardAt >= checkEvery;
    if (agree || !quiet) {
        mismatched = nullptr;
    } else if (mismatched != output || heardAtMismatch != output->heard) {
        mismatched = output;
        heardAtMismatch = output->heard;
        mismatchedSince = Clock::now();
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (mismatched) {
        staleMonitor = output->monitor;
        staleForCertain = Clock::now() - mismatchedSince >= staleAfter;
    } else if (staleMonitor && *staleMonitor == output->monitor) {
        staleMonitor.reset();
    }
}

// With the mutex held.
bool ImageCaptureReader::staleLocked()
{
    std::size_t monitor = 0;
    return staleMonitor && monitors->pointerMonitor(&monitor) && monitor == *staleMonitor;
}

const char *ImageCaptureReader::sourceWaitingLocked(std::size_t monitor)
{
    return staleMonitor && *staleMonitor == monitor && staleForCertain ? stalePlaceSentence
                                                                       : nullptr;
}

bool ImageCaptureReader::ready()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!gone && (monitors->undecided() || awaitingLocked() || staleLocked())) {
        unreadableSince.reset();
        return false;
    }
    const char *why = unreadableLocked();
    if (!why || gone) {
        unreadableSince.reset();
        return true;
    }
    const auto now = Clock::now();
    if (!unreadableSince)
        unreadableSince = now;
    return now - *unreadableSince >= unreadableGrace;
}

bool ImageCaptureReader::runningLocked()
{
    return !gone;
}

const char *ImageCaptureReader::whyUnreadable()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (const char *why = unreadableLocked())
        return why;
    screencast::Aim aim;
    if (!monitors->aim(&aim) || !monitors->pointerDrawnIn(aim.monitor, aim.column, aim.row))
        return nullptr;
    // Where the image is known, one whose tip is clear helps; Hyprland's shows nothing.
    static const std::string drawnIn = screencast::sentence(screencast::Failure::PointerInPicture);
    return hyprland ? pointerDrawnSentence : drawnIn.c_str();
}

namespace screen {

Reader *imageCaptureReader()
{
    // Only where the session names its compositor: asked to guess, libwayland would try
    // wayland-0, and say on standard error where it has no runtime folder.
    const char *display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display)
        return nullptr;
    // Never destroyed: its thread may still be serving while the program exits.
    static ImageCaptureReader *const reader = [] {
        auto *made = new ImageCaptureReader;
        if (made->start())
            return made;
        delete made;
        return static_cast<ImageCaptureReader *>(nullptr);
    }();
    return reader;
}

} // namespace screen
