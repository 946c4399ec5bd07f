// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// What reading a compositor's outputs through its own capture costs, on the compositor of
// WAYLAND_DISPLAY (bench/wlroots.sh starts sway, labwc or Mir with the first output showing
// the pattern of the tests: red x % 256, green y % 256, blue the high bits, at x, y). Prints:
//   - readings a second of the capture reader alone (a cursor read, then the pixel), the
//     pointer still, and while a virtual pointer of its own moves it as fast as the
//     compositor takes the moves;
//   - the delay from a move of the pointer to the first reading of the pixel there, timed
//     from where the move is sent: median, 90th percentile and worst over 60 moves;
//   - the compositor's CPU time per frame that the reader captures, from a window of this
//     program's that repaints at every frame callback: the compositor's CPU a second without
//     the reader and with it, over the frames the reader took in that second.
// Run as: bench_capture COMPOSITOR-PID
#include "platform/imagecapture_wayland.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"
#include "xdg-shell-client.h"

#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The first output: 1024 x 768 at 0, 0 of a desktop as bench/wlroots.sh lays it out.
constexpr unsigned desktopWidth = 1984;
constexpr unsigned desktopHeight = 768;

std::uint32_t expectedAt(int x, int y)
{
    // 0x00BBGGRR.
    return std::uint32_t(x & 0xff) | std::uint32_t(y & 0xff) << 8
        | std::uint32_t((x >> 8) | (y >> 8) << 3) << 16;
}

bool readUnderPointer(screen::Reader &reader, std::uint32_t *colorref)
{
    screen::Point position {};
    return !screen::readUnderCursor(reader, &position, colorref);
}

// CPU time (user and system) of a process so far, in milliseconds.
double cpuMilliseconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's name, which is in parentheses and may hold spaces.
    const std::size_t after = line.rfind(')');
    if (after == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::size_t at = after + 2;
    while (at < line.size()) {
        const std::size_t end = line.find(' ', at);
        fields.push_back(line.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    if (fields.size() < 13)
        return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// A Wayland connection of the benchmark's own: a virtual pointer, and a window that repaints.
struct Client
{
    wl_display *display = nullptr;
    wl_compositor *compositor = nullptr;
    wl_shm *shm = nullptr;
    wl_seat *seat = nullptr;
    xdg_wm_base *wm = nullptr;
    zwlr_virtual_pointer_manager_v1 *pointers = nullptr;
    zwlr_virtual_pointer_v1 *pointer = nullptr;
    std::uint32_t time = 0;

    wl_surface *surface = nullptr;
    xdg_surface *shell = nullptr;
    xdg_toplevel *toplevel = nullptr;
    wl_buffer *buffers[2] = {};
    int width = 0;
    int height = 0;
    std::uint64_t painted = 0;
    bool repainting = false;
};

void global(
    void *data, wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t)
{
    auto *c = static_cast<Client *>(data);
    const std::string_view is(interface);
    if (is == wl_compositor_interface.name)
        c->compositor = static_cast<wl_compositor *>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (is == wl_shm_interface.name)
        c->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (is == wl_seat_interface.name && !c->seat)
        c->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (is == xdg_wm_base_interface.name)
        c->wm = static_cast<xdg_wm_base *>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (is == zwlr_virtual_pointer_manager_v1_interface.name)
        c->pointers = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void globalRemove(void *, wl_registry *, std::uint32_t) { }

const wl_registry_listener registryListener = { global, globalRemove };

void ping(void *, xdg_wm_base *wm, std::uint32_t serial)
{
    xdg_wm_base_pong(wm, serial);
}

const xdg_wm_base_listener wmListener = { ping };

void configureSurface(void *, xdg_surface *shell, std::uint32_t serial)
{
    xdg_surface_ack_configure(shell, serial);
}

const xdg_surface_listener surfaceListener = { configureSurface };

void configureToplevel(
    void *data, xdg_toplevel *, std::int32_t width, std::int32_t height, wl_array *)
{
    auto *c = static_cast<Client *>(data);
    if (width > 0 && height > 0 && !c->buffers[0]) {
        c->width = width;
        c->height = height;
    }
}

void closeToplevel(void *, xdg_toplevel *) { }
void configureBounds(void *, xdg_toplevel *, std::int32_t, std::int32_t) { }
void capabilities(void *, xdg_toplevel *, wl_array *) { }

const xdg_toplevel_listener toplevelListener
    = { configureToplevel, closeToplevel, configureBounds, capabilities };

void paint(Client *c);

void frameDone(void *data, wl_callback *callback, std::uint32_t)
{
    wl_callback_destroy(callback);
    auto *c = static_cast<Client *>(data);
    if (c->repainting)
        paint(c);
}

const wl_callback_listener frameListener = { frameDone };

// The other of the two buffers, the whole window damaged, and a callback for the next frame.
void paint(Client *c)
{
    wl_surface_attach(c->surface, c->buffers[c->painted++ % 2], 0, 0);
    wl_surface_damage(c->surface, 0, 0, c->width, c->height);
    wl_callback_add_listener(wl_surface_frame(c->surface), &frameListener, c);
    wl_surface_commit(c->surface);
}

bool openWindow(Client *c)
{
    c->surface = wl_compositor_create_surface(c->compositor);
    c->shell = xdg_wm_base_get_xdg_surface(c->wm, c->surface);
    xdg_surface_add_listener(c->shell, &surfaceListener, c);
    c->toplevel = xdg_surface_get_toplevel(c->shell);
    xdg_toplevel_add_listener(c->toplevel, &toplevelListener, c);
    wl_surface_commit(c->surface);
    wl_display_roundtrip(c->display);
    if (c->width <= 0) {
        c->width = 640;
        c->height = 480;
    }
    const int stride = c->width * 4;
    const int size = stride * c->height;
    const int fd = memfd_create("bench-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size * 2) != 0)
        return false;
    auto *pixels = static_cast<std::uint32_t *>(
        mmap(nullptr, std::size_t(size) * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (pixels == MAP_FAILED)
        return false;
    std::fill(pixels, pixels + c->width * c->height, 0xff336699u);
    std::fill(pixels + c->width * c->height, pixels + 2 * c->width * c->height, 0xffcc9933u);
    wl_shm_pool *pool = wl_shm_create_pool(c->shm, fd, size * 2);
    for (int i = 0; i < 2; ++i)
        c->buffers[i] = wl_shm_pool_create_buffer(
            pool, size * i, c->width, c->height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return true;
}

void closeWindow(Client *c)
{
    c->repainting = false;
    xdg_toplevel_destroy(c->toplevel);
    xdg_surface_destroy(c->shell);
    wl_surface_destroy(c->surface);
    wl_display_roundtrip(c->display);
}

void moveTo(Client *c, unsigned x, unsigned y)
{
    zwlr_virtual_pointer_v1_motion_absolute(
        c->pointer, c->time += 10, x, y, desktopWidth, desktopHeight);
    zwlr_virtual_pointer_v1_frame(c->pointer);
    wl_display_flush(c->display);
}

// The client's connection served for that long, its window repainting meanwhile; no longer,
// where the compositor sends nothing (Mir gave a window no frame callbacks).
void serve(Client *c, std::chrono::milliseconds span)
{
    const auto until = Clock::now() + span;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        while (wl_display_prepare_read(c->display) != 0)
            wl_display_dispatch_pending(c->display);
        wl_display_flush(c->display);
        pollfd fd { wl_display_get_fd(c->display), POLLIN, 0 };
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        if (poll(&fd, 1, int(left.count())) > 0)
            wl_display_read_events(c->display);
        else
            wl_display_cancel_read(c->display);
        wl_display_dispatch_pending(c->display);
    }
}

double median(std::vector<double> values, double at = 0.5)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::size_t(double(values.size() - 1) * at)];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_capture COMPOSITOR-PID\n");
        return 2;
    }
    const int compositorPid = std::atoi(argv[1]);
    Client c;
    c.display = wl_display_connect(nullptr);
    if (!c.display) {
        std::fprintf(stderr, "bench_capture: no Wayland compositor\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &registryListener, &c);
    wl_display_roundtrip(c.display);
    if (!c.compositor || !c.shm || !c.seat || !c.wm || !c.pointers) {
        std::fprintf(stderr, "bench_capture: the compositor lacks a global this needs\n");
        return 1;
    }
    xdg_wm_base_add_listener(c.wm, &wmListener, &c);
    c.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c.pointers, c.seat);
    moveTo(&c, 100, 100);
    wl_display_roundtrip(c.display);

    // The compositor's CPU a second with a window repainting at every frame, without the
    // reader, then with it.
    if (!openWindow(&c)) {
        std::fprintf(stderr, "bench_capture: no window\n");
        return 1;
    }
    c.repainting = true;
    paint(&c);
    serve(&c, std::chrono::milliseconds(1000));
    const auto span = std::chrono::milliseconds(3000);
    double cpu0 = cpuMilliseconds(compositorPid);
    std::uint64_t painted0 = c.painted;
    serve(&c, span);
    const double without = cpuMilliseconds(compositorPid) - cpu0;
    const std::uint64_t paintedWithout = c.painted - painted0;

    ImageCaptureReader reader;
    if (!reader.start()) {
        std::fprintf(stderr, "bench_capture: the compositor offers no output capture\n");
        return 1;
    }
    serve(&c, std::chrono::milliseconds(1000));
    cpu0 = cpuMilliseconds(compositorPid);
    painted0 = c.painted;
    const std::uint64_t frames0 = reader.framesTaken();
    serve(&c, span);
    const double with = cpuMilliseconds(compositorPid) - cpu0;
    const std::uint64_t paintedWith = c.painted - painted0;
    const std::uint64_t frames = reader.framesTaken() - frames0;
    closeWindow(&c);

    // Readings a second, the pointer still, then moving.
    std::uint32_t colorref = 0;
    const auto readFor = [&](std::chrono::milliseconds length, const std::atomic<bool> *moving) {
        std::uint64_t count = 0;
        const auto until = Clock::now() + length;
        while (Clock::now() < until || (moving && *moving)) {
            if (readUnderPointer(reader, &colorref))
                ++count;
        }
        return double(count) * 1000.0 / double(length.count());
    };
    // Hyprland's frames are found to carry the pointer or not only once it has moved between
    // two of them with nothing else changing around it (the window just closed changes the
    // whole output): away, a frame, and back, until the pixel there is read.
    const auto movedTo = [&](unsigned x, unsigned y) {
        const std::uint64_t before = reader.framesTaken();
        moveTo(&c, x, y);
        wl_display_roundtrip(c.display);
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (reader.framesTaken() == before && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const auto settled = Clock::now() + std::chrono::seconds(10);
    bool reading = false;
    while (!reading && Clock::now() < settled) {
        movedTo(600, 500);
        movedTo(100, 100);
        const auto awhile = Clock::now() + std::chrono::milliseconds(200);
        while (!reading && Clock::now() < awhile)
            reading = readUnderPointer(reader, &colorref) && colorref == expectedAt(100, 100);
    }
    const double still = readFor(std::chrono::milliseconds(2000), nullptr);
    std::atomic<bool> moving { true };
    std::uint64_t moves = 0;
    std::thread mover([&] {
        const auto until = Clock::now() + std::chrono::milliseconds(2000);
        while (Clock::now() < until) {
            const unsigned x = 50 + unsigned(moves % 900);
            moveTo(&c, x, 300);
            wl_display_roundtrip(c.display);
            ++moves;
        }
        moving = false;
    });
    const double whileMoving = readFor(std::chrono::milliseconds(2000), &moving);
    mover.join();

    // From a move to the first reading of the pixel there.
    std::vector<double> delays;
    for (int i = 0; i < 60; ++i) {
        const int x = 100 + (i % 2) * 300 + i;
        const int y = 200 + (i % 3) * 100;
        const auto sent = Clock::now();
        moveTo(&c, unsigned(x), unsigned(y));
        const auto giveUp = sent + std::chrono::seconds(2);
        while (!(readUnderPointer(reader, &colorref) && colorref == expectedAt(x, y))
            && Clock::now() < giveUp) { }
        if (Clock::now() < giveUp)
            delays.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        wl_display_roundtrip(c.display);
    }

    const double seconds = double(span.count()) / 1000.0;
    std::printf("the capture reader\n");
    std::printf("  readings a second, pointer still                 %10.0f\n", still);
    std::printf("  readings a second, pointer moving (%4.0f moves/s)  %10.0f\n",
        double(moves) / 2.0, whileMoving);
    std::printf("  move to reading, median, 90th percentile and worst (ms)  %5.1f %5.1f %5.1f"
                "   (%zu of 60)\n",
        median(delays), median(delays, 0.9), median(delays, 1.0), delays.size());
    std::printf("  a window repainting at every frame (%.0f and %.0f frames/s)\n",
        double(paintedWithout) / seconds, double(paintedWith) / seconds);
    std::printf("    compositor CPU ms a second, without the reader   %8.1f\n", without / seconds);
    std::printf("    compositor CPU ms a second, with it              %8.1f\n", with / seconds);
    std::printf(
        "    frames the reader took a second                  %8.1f\n", double(frames) / seconds);
    // Without frames then, the window's own cost is not known, nor what the reader adds.
    if (frames && paintedWithout)
        std::printf("    compositor CPU ms per captured frame             %8.2f\n",
            (with
                - without * double(paintedWith)
                    / double(std::max<std::uint64_t>(paintedWithout, 1)))
                / double(frames));
    return 0;
}
