// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// A screen recorder as a compositor meets one, for the end-to-end tests: it captures an output
// (the first, or the one whose index among the compositor's outputs is its argument) over and
// over with the cursor painted in (ext-image-copy-capture-v1's paint_cursors), which makes
// wlroots draw the cursor itself, and shows where a compositor draws it. Prints "capturing"
// at its first frame. Each line "dump PATH" on standard input writes the latest whole frame's
// bytes to PATH and answers "dumped N", N the frames so far; ends at the end of its input.
#include "ext-image-capture-source-v1-client.h"
#include "ext-image-copy-capture-v1-client.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Recorder
{
    wl_shm *shm = nullptr;
    wl_output *output = nullptr;
    ext_image_copy_capture_manager_v1 *capture = nullptr;
    ext_output_image_capture_source_manager_v1 *sources = nullptr;
    ext_image_copy_capture_session_v1 *session = nullptr;
    wl_buffer *buffer = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool argbOnly = true; // until XRGB8888 is offered
    const std::uint8_t *pixels = nullptr; // the buffer, as the compositor writes it
    std::vector<std::uint8_t> latest; // ... and as it was at the last frame
    std::uint64_t frames = 0;
    int outputIndex = 0;
    int outputsSeen = 0;
};

void global(
    void *data, wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t)
{
    auto *r = static_cast<Recorder *>(data);
    const std::string_view is(interface);
    if (is == wl_shm_interface.name)
        r->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (is == wl_output_interface.name && r->outputsSeen++ == r->outputIndex)
        r->output
            = static_cast<wl_output *>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    else if (is == ext_image_copy_capture_manager_v1_interface.name)
        r->capture = static_cast<ext_image_copy_capture_manager_v1 *>(
            wl_registry_bind(registry, name, &ext_image_copy_capture_manager_v1_interface, 1));
    else if (is == ext_output_image_capture_source_manager_v1_interface.name)
        r->sources = static_cast<ext_output_image_capture_source_manager_v1 *>(wl_registry_bind(
            registry, name, &ext_output_image_capture_source_manager_v1_interface, 1));
}

void globalRemove(void *, wl_registry *, std::uint32_t) { }

const wl_registry_listener registryListener = { global, globalRemove };

void captureOnce(Recorder *r);

void frameReady(void *data, ext_image_copy_capture_frame_v1 *frame)
{
    auto *r = static_cast<Recorder *>(data);
    ext_image_copy_capture_frame_v1_destroy(frame);
    // Kept before the next capture writes into the buffer again.
    r->latest.assign(r->pixels, r->pixels + std::size_t(r->width) * r->height * 4);
    if (++r->frames == 1) {
        std::printf("capturing\n");
        std::fflush(stdout);
    }
    captureOnce(r);
}

// A failed capture does not count as a frame, so "capturing" still waits for the first one that
// succeeds.
void frameFailed(void *data, ext_image_copy_capture_frame_v1 *frame, std::uint32_t)
{
    ext_image_copy_capture_frame_v1_destroy(frame);
    captureOnce(static_cast<Recorder *>(data));
}

void frameTransform(void *, ext_image_copy_capture_frame_v1 *, std::uint32_t) { }
void frameDamage(void *, ext_image_copy_capture_frame_v1 *, std::int32_t, std::int32_t,
    std::int32_t, std::int32_t)
{
}
void framePresented(
    void *, ext_image_copy_capture_frame_v1 *, std::uint32_t, std::uint32_t, std::uint32_t)
{
}

// The entries are matched to the protocol's events by position alone: transform, damage,
// presentation time, ready, failed.
const ext_image_copy_capture_frame_v1_listener frameListener
    = { frameTransform, frameDamage, framePresented, frameReady, frameFailed };

void captureOnce(Recorder *r)
{
    ext_image_copy_capture_frame_v1 *frame
        = ext_image_copy_capture_session_v1_create_frame(r->session);
    ext_image_copy_capture_frame_v1_add_listener(frame, &frameListener, r);
    // The buffer must be attached before the capture request, or the compositor raises a protocol
    // error.
    ext_image_copy_capture_frame_v1_attach_buffer(frame, r->buffer);
    // The whole buffer is named as out of date, so that the compositor fills all of it and not
    // just what changed since its last frame.
    ext_image_copy_capture_frame_v1_damage_buffer(frame, 0, 0, int(r->width), int(r->height));
    ext_image_copy_capture_frame_v1_capture(frame);
}

void bufferSize(
    void *data, ext_image_copy_capture_session_v1 *, std::uint32_t width, std::uint32_t height)
{
    auto *r = static_cast<Recorder *>(data);
    r->width = width;
    r->height = height;
}

// XRGB8888, which every wlroots renderer offers, whatever else it names; ARGB8888 where it is
// all that is offered (Mir). The first constraints are the only ones this recorder takes.
void done(void *data, ext_image_copy_capture_session_v1 *)
{
    auto *r = static_cast<Recorder *>(data);
    if (r->buffer)
        return;
    const int stride = int(r->width) * 4;
    const int size = stride * int(r->height);
    const int fd = memfd_create("painted-capture", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return;
    void *mapped = mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        return;
    }
    r->pixels = static_cast<const std::uint8_t *>(mapped);
    const std::uint32_t format = r->argbOnly ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888;
    wl_shm_pool *pool = wl_shm_create_pool(r->shm, fd, size);
    r->buffer = wl_shm_pool_create_buffer(pool, 0, int(r->width), int(r->height), stride, format);
    wl_shm_pool_destroy(pool);
    close(fd);
    captureOnce(r);
}

void shmFormat(void *data, ext_image_copy_capture_session_v1 *, std::uint32_t format)
{
    if (format == WL_SHM_FORMAT_XRGB8888)
        static_cast<Recorder *>(data)->argbOnly = false;
}
void dmabufDevice(void *, ext_image_copy_capture_session_v1 *, wl_array *) { }
void dmabufFormat(void *, ext_image_copy_capture_session_v1 *, std::uint32_t, wl_array *) { }
void stopped(void *, ext_image_copy_capture_session_v1 *) { }

// Again matched by position: done comes fifth, after the two dma-buf events.
const ext_image_copy_capture_session_v1_listener sessionListener
    = { bufferSize, shmFormat, dmabufDevice, dmabufFormat, done, stopped };

} // namespace

// Writes the latest frame to the path that the line "dump PATH" names.
void dump(const Recorder &r, std::string_view line)
{
    constexpr std::string_view command = "dump ";
    if (line.substr(0, command.size()) != command)
        return;
    const std::string path(line.substr(command.size()));
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(r.latest.data(), 1, r.latest.size(), file);
    std::fclose(file);
    std::printf("dumped %llu\n", static_cast<unsigned long long>(r.frames));
    std::fflush(stdout);
}

int main(int argc, char *argv[])
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "painted_capture: no Wayland compositor to connect to\n");
        return 1;
    }
    Recorder r;
    if (argc > 1)
        r.outputIndex = std::atoi(argv[1]);
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &r);
    wl_display_roundtrip(display);
    if (!r.shm || !r.output || !r.capture || !r.sources) {
        std::fprintf(stderr, "painted_capture: the compositor offers no output capture\n");
        return 1;
    }
    ext_image_capture_source_v1 *source
        = ext_output_image_capture_source_manager_v1_create_source(r.sources, r.output);
    r.session = ext_image_copy_capture_manager_v1_create_session(
        r.capture, source, EXT_IMAGE_COPY_CAPTURE_MANAGER_V1_OPTIONS_PAINT_CURSORS);
    ext_image_copy_capture_session_v1_add_listener(r.session, &sessionListener, &r);

    // Served until standard input ends.
    pollfd fds[2] = { { wl_display_get_fd(display), POLLIN, 0 }, { 0, POLLIN, 0 } };
    for (;;) {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display);
            continue;
        }
        if (fds[0].revents & POLLIN)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        if (wl_display_dispatch_pending(display) < 0)
            return 1;
        if (fds[1].revents) {
            char line[512];
            const ssize_t got = read(0, line, sizeof line);
            if (got <= 0)
                break;
            std::string_view lines(line, std::size_t(got));
            for (std::size_t end; (end = lines.find('\n')) != std::string_view::npos;
                lines.remove_prefix(end + 1))
                dump(r, lines.substr(0, end));
        }
    }
    wl_display_disconnect(display);
    return 0;
}
