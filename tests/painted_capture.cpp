// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// A screen recorder as a wlroots compositor meets one, for the end-to-end tests: it captures
// the first output over and over with the cursor painted in (ext-image-copy-capture-v1's
// paint_cursors), which makes wlroots draw the cursor itself. Prints "capturing" at its
// first frame; ends at the end of standard input.
#include "ext-image-capture-source-v1-client.h"
#include "ext-image-copy-capture-v1-client.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <poll.h>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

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
    std::uint64_t frames = 0;
};

void global(
    void *data, wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t)
{
    auto *r = static_cast<Recorder *>(data);
    const std::string_view is(interface);
    if (is == wl_shm_interface.name)
        r->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (is == wl_output_interface.name && !r->output)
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
    if (++r->frames == 1) {
        std::printf("capturing\n");
        std::fflush(stdout);
    }
    captureOnce(r);
}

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

const ext_image_copy_capture_frame_v1_listener frameListener
    = { frameTransform, frameDamage, framePresented, frameReady, frameFailed };

void captureOnce(Recorder *r)
{
    ext_image_copy_capture_frame_v1 *frame
        = ext_image_copy_capture_session_v1_create_frame(r->session);
    ext_image_copy_capture_frame_v1_add_listener(frame, &frameListener, r);
    ext_image_copy_capture_frame_v1_attach_buffer(frame, r->buffer);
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

// XRGB8888, which every wlroots renderer offers, whatever else it names; the first
// constraints are the only ones this recorder takes.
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
    wl_shm_pool *pool = wl_shm_create_pool(r->shm, fd, size);
    r->buffer = wl_shm_pool_create_buffer(
        pool, 0, int(r->width), int(r->height), stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    captureOnce(r);
}

void shmFormat(void *, ext_image_copy_capture_session_v1 *, std::uint32_t) { }
void dmabufDevice(void *, ext_image_copy_capture_session_v1 *, wl_array *) { }
void dmabufFormat(void *, ext_image_copy_capture_session_v1 *, std::uint32_t, wl_array *) { }
void stopped(void *, ext_image_copy_capture_session_v1 *) { }

const ext_image_copy_capture_session_v1_listener sessionListener
    = { bufferSize, shmFormat, dmabufDevice, dmabufFormat, done, stopped };

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "painted_capture: no Wayland compositor to connect to\n");
        return 1;
    }
    Recorder r;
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
            char line[64];
            if (read(0, line, sizeof line) <= 0)
                break;
        }
    }
    wl_display_disconnect(display);
    return 0;
}
