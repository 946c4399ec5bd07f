// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The screen of a Wayland compositor that lets its clients capture outputs themselves
// (ext-image-copy-capture-v1: sway, labwc and the other compositors of wlroots 0.19 and
// later): no portal, no chooser, no PipeWire. Each output is captured into shared memory of
// the reader's own, and a cursor session on it says where the seat's pointer is, in that
// output's buffer pixels.
//
// Hyprland (known by its own globals) tells that place otherwise: in units of its layout, cut
// to whole ones, so on a scaled output only to a block of pixels; cut toward 0, so a place
// less than a unit before an output's left or top edge is told as that edge; and the pointer's
// image it sends shows nothing of it, while a software cursor is in every frame. The reader
// maps its places with the output's scale (from its logical size, xdg-output), reads a block
// only where it is one colour, and tells whether the frames carry the pointer by what changes
// around it from one frame to the next. Where Hyprland's own request socket says the pointer
// is elsewhere than the output's cursor session last said, and goes on saying so with that
// session silent (an output of a Hyprland nested in another compositor), nothing is read.
//
// The reader has a connection of its own to the compositor, not Qt's (Qt may run on Xwayland,
// or not on Wayland at all), served on a thread of its own, so that the tick never waits for
// the compositor. Each output has two buffers: the compositor copies a frame into one while
// the other holds the last one, and they change places when the copy is done, so the picture
// read is never half written. One capture is always pending: the compositor answers it when
// the output changes, so a still screen costs nothing. One mutex guards what the tick reads;
// the thread takes it only to swap a picture or a place.
#ifndef VANTIL_PLATFORM_IMAGECAPTURE_WAYLAND_H
#define VANTIL_PLATFORM_IMAGECAPTURE_WAYLAND_H

#include "hyprlandsocket_wayland.h"
#include "monitorsreader_wayland.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_pointer;
struct ext_image_copy_capture_manager_v1;
struct ext_output_image_capture_source_manager_v1;
struct zxdg_output_manager_v1;

namespace screen {

// The place x, y of an output's picture as the user sees it, on a buffer of width x height
// pixels that holds that picture under the given wl_output transform (as a capture's frame
// names it): the buffer's pixel that shows it.
Point bufferPixel(std::uint32_t transform, int x, int y, int width, int height);

} // namespace screen

class ImageCaptureReader : public MonitorsReader
{
public:
    ImageCaptureReader();
    // Stops the thread and closes the connection.
    ~ImageCaptureReader() override;

    ImageCaptureReader(const ImageCaptureReader &) = delete;
    ImageCaptureReader &operator=(const ImageCaptureReader &) = delete;

    // Connects to the compositor of that socket (WAYLAND_DISPLAY's where null) and starts
    // reading, if it offers output capture and a seat. False where it does not, or cannot be
    // reached: the reader is then not to be used.
    bool start(const char *display = nullptr);

    bool ready() override;
    const char *whyUnreadable() override;

    // How many cursor events (enter, leave, position) have been taken up and frames have come
    // so far, all outputs told: a test waits for what it sent.
    std::uint64_t cursorEventsTaken() const { return cursorEvents; }
    std::uint64_t framesTaken() const { return frames; }

private:
    struct Output;
    struct Listeners;

    void serve();
    void addOutput(std::uint32_t name, std::uint32_t version);
    void removeOutput(std::uint32_t name);
    void startCursorSession(Output *output);
    void constraintsDone(Output *output);
    void capture(Output *output);
    void frameReady(Output *output);
    void frameFailed(Output *output, std::uint32_t reason);
    void stopOutput(Output *output);
    void freeBuffers(Output *output);
    void showFrameLocked(Output *output);
    void spriteConstraintsDone(Output *output);
    void captureSprite(Output *output);
    void spriteReady(Output *output);
    void stopSprite(Output *output);
    void cursorChanged(Output *output, bool event = true);
    void takeUpCursors();
    void reportLocked(Output *output);
    void pointerCapability(bool present);
    void describeOutput(Output *output);
    void placeOutput(Output *output);
    screencast::Picture pictureOf(const Output *output, int buffer) const;
    bool runningLocked() override;
    // Its own waits (for a picture, a place) end after a grace in a failed read that says why;
    // a place that Hyprland's socket shows to be stale is waited on for as long as it is.
    const char *sourceWaitingLocked(std::size_t monitor) override;
    bool staleLocked();
    void checkPlace();
    void placeAnswered(bool answered, screen::Point place);
    const char *unreadableLocked() const;

    // Set up on the caller's thread in start(), then touched only by the reader's thread.
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_shm *shm = nullptr;
    wl_seat *seat = nullptr;
    wl_pointer *pointer = nullptr;
    ext_image_copy_capture_manager_v1 *captureManager = nullptr;
    ext_output_image_capture_source_manager_v1 *sourceManager = nullptr;
    zxdg_output_manager_v1 *outputManager = nullptr;
    // The compositor is Hyprland: see above.
    bool hyprland = false;
    std::vector<std::unique_ptr<Output>> outputs;
    bool announced = false; // the first globals are all known
    std::thread thread;
    int wake = -1; // an eventfd that ends the thread's wait
    std::atomic<bool> stopping { false };
    std::atomic<std::uint64_t> cursorEvents { 0 }; // taken up
    std::uint64_t eventsInBatch = 0;
    std::uint64_t changes = 0;
    std::atomic<std::uint64_t> frames { 0 };
    // Hyprland's request socket, asked at each tick of the timer where the pointer is.
    std::string requestSocket;
    int checkTimer = -1;
    hyprland::PlaceRequest placeRequest;
    Output *askedFor = nullptr; // the output the pointer was on when asked
    Output *mismatched = nullptr; // ... whose place the last answer did not match
    std::uint64_t heardAtMismatch = 0; // its cursor events then
    std::chrono::steady_clock::time_point mismatchedSince {};

    // Under the mutex.
    bool gone = false; // the connection to the compositor is lost
    bool hasPointer = false;
    // Since when no reading could be taken: for a moment, that is no failure (the pointer
    // crossing between outputs, the first frames on their way).
    std::optional<std::chrono::steady_clock::time_point> unreadableSince;
    // The monitor whose place may be stale, as Hyprland's socket shows, and whether it is for
    // certain.
    std::optional<std::size_t> staleMonitor;
    bool staleForCertain = false;
};

#endif
