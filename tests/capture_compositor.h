// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// A Wayland compositor that lets its clients capture outputs (ext-image-copy-capture-v1), as
// wlroots' compositors do (or as Hyprland does: then it offers a global of Hyprland's own and
// xdg-output, and sends cursor sessions a clear image of the pointer), played by a test on a
// thread of its own with libwayland-server: a seat whose pointer the test gives and takes,
// outputs of given sizes and transforms that the test adds and removes, pictures known to the
// pixel, and cursor sessions that say what the test tells them (enter, leave, positions). Like
// wlroots it answers a capture at once only where the session has not had its first frame or
// the output has changed since (damage()); else it holds it until the next change.
//
// Every call runs on the compositor's thread and returns once it has run there.
#ifndef VANTIL_TESTS_CAPTURE_COMPOSITOR_H
#define VANTIL_TESTS_CAPTURE_COMPOSITOR_H

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_event_source;

struct CapturedOutput
{
    // The buffer's size: the output's mode, in its own pixels, before the transform.
    int width = 0;
    int height = 0;
    // wl_output's transform, as a frame names it: the buffer holds the picture as the user
    // sees it, turned that way.
    std::uint32_t transform = 0;
    // wl_output's scale: its pixels to a unit of the layout.
    int scale = 1;
    // The one wl_shm format offered: XRGB8888 where none is given, all that wlroots' pixman
    // renderer offers. (A format of 0 is ARGB8888.)
    std::optional<std::uint32_t> format;
    // Formats offered before that one, in which its frames are never sent (RGB888, say, three
    // bytes a pixel): a buffer in one of them is refused.
    std::vector<std::uint32_t> offeredFirst;
    bool dmabufOnly = false;
    // Whether its frames carry the pointer's image where the pointer is, though the client
    // did not ask for it (a compositor copying a framebuffer with a software cursor in it).
    bool drawsCursor = false;
    // Its place and size in units of the layout, as xdg-output tells them where the
    // compositor offers it (Hyprland's).
    int logicalX = 0;
    int logicalY = 0;
    int logicalWidth = 0;
    int logicalHeight = 0;
};

class CaptureCompositor
{
public:
    // The picture of an output as the user sees it: the colour, 0xRRGGBB, at column x, row y.
    using Picture = std::function<std::uint32_t(int x, int y)>;

    // capture: whether the capture globals are offered at all; hyprland: as Hyprland.
    explicit CaptureCompositor(bool capture = true, bool hyprland = false);
    ~CaptureCompositor();

    CaptureCompositor(const CaptureCompositor &) = delete;
    CaptureCompositor &operator=(const CaptureCompositor &) = delete;

    // Listens on a socket of that name in $XDG_RUNTIME_DIR; false if it cannot.
    bool start(const std::string &socket);

    // An output showing that picture: its number, counted from 0 in the order they were
    // added.
    int addOutput(const CapturedOutput &output, Picture picture = Picture());
    void removeOutput(int output);
    // The seat's pointer capability.
    void setPointer(bool present);

    // The output shows this picture from its next frame on; damage() makes that frame.
    void paint(int output, Picture picture);
    // The output is turned (wl_output's transform) from its next frame on; its buffer keeps
    // its size, as the output keeps its mode.
    void turn(int output, std::uint32_t transform);
    // Whether the output's frames carry the pointer from its next frame on (a hardware cursor
    // plane lost or found again).
    void drawCursor(int output, bool draws);
    // The output has changed: its pending captures are answered now, the others at their
    // capture. scribble: the buffer is first filled with 0xff00ff and left so for a moment,
    // as a compositor that clears before it draws would leave it to a reader that reads too
    // soon.
    void damage(int output, bool scribble = false);
    // The output's buffer size changes: new constraints, and a pending capture into a buffer
    // of the old size fails.
    void resize(int output, int width, int height);
    // The pending captures on the output fail for this ext_image_copy_capture_frame_v1
    // failure_reason.
    void fail(int output, std::uint32_t reason);
    // The output's capture sessions stop (the user ended them, say).
    void stop(int output);

    // What the output's cursor sessions are told; x, y in its transformed buffer pixels.
    void enter(int output);
    void leave(int output);
    void position(int output, int x, int y);
    // Enter and position in one batch, as wlroots sends them when the pointer comes back to
    // an output at a new place.
    void enterAt(int output, int x, int y);

    // The pointer's image from now on, premultiplied ARGB words row by row, with its hotspot:
    // the cursor sessions' image sessions are sent it, and outputs that draw the cursor draw
    // it from their next frame on.
    void setSprite(
        int width, int height, int hotspotX, int hotspotY, std::vector<std::uint32_t> argb);
    // No image of the pointer is sent until the next setSprite() (a compositor slow to send
    // it); before start() too.
    void holdSprites();
    // Frames made by clients of the pointer's image, all told.
    int spriteFramesMade();

    // Every client is disconnected: the compositor is gone as far as they can tell.
    void disconnect();

    // The cursor events sent so far, all outputs and clients told: a test waits until the
    // reader has taken as many.
    int cursorEventsSent();
    // Captures the output holds, and frames clients have made on it, all sessions told.
    int pendingCaptures(int output);
    int framesMade(int output);
    int cursorSessions(int output);

private:
    void run(std::function<void()> task);
    static int onWake(int fd, std::uint32_t mask, void *data);

    wl_display *display = nullptr;
    wl_event_source *wakeSource = nullptr;
    int wake = -1;
    std::thread thread;
    bool running = true;
    int cursorEvents = 0;
    std::mutex tasksMutex;
    std::vector<std::pair<std::function<void()>, std::promise<void>>> tasks;

    // The globals, outputs and clients' objects, touched on the compositor's thread only.
    struct State;
    std::unique_ptr<State> state;
};

#endif
