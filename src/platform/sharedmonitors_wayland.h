// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The monitors that a screen cast shares, as a reading needs them: what each shows (its
// latest frame, left in the stream's buffer, never copied) and where the latest cursor
// metadata of each puts the pointer. It knows nothing of PipeWire and takes no lock: the
// cast calls it under its one mutex, and a test can drive it alone.
//
// The pointer is found in the monitors' own pixels, never through the desktop's layout.
// Desktops disagree on that layout: KDE Plasma 5.27 gives no monitor a position (all are at
// 0, 0), and GNOME gives a scaled monitor's place and size in logical units while its frames
// and cursor metadata are in its own pixels (a 200 % monitor of 1024 x 768 sends 2048 x 1536).
// The monitor that last said "the pointer is here, at x, y of my picture" is the one it is
// on, and x, y there is the pixel under it.
#ifndef VANTIL_PLATFORM_SHAREDMONITORS_WAYLAND_H
#define VANTIL_PLATFORM_SHAREDMONITORS_WAYLAND_H

#include "screen.h"
#include "screencast.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace screencast {

// Where red, green and blue lie in a pixel of four bytes, as byte offsets.
struct Layout
{
    int red;
    int green;
    int blue;
};

// A frame as it lies in a stream's buffer: the top left pixel of its picture (the part the
// compositor says holds video), the bytes from one row to the next, the bytes that may be
// read from that pixel on, and the picture's size in the monitor's own pixels.
struct Picture
{
    const std::uint8_t *pixels = nullptr;
    std::size_t stride = 0;
    std::size_t bytes = 0;
    int width = 0;
    int height = 0;
    Layout layout {};
};

// The pointer's image as the compositor sends it with the metadata (only when it changes):
// straight red, green, blue and alpha bytes, row by row, and the pixel the pointer points
// with. Empty where the pointer has no image (hidden), or none has come.
struct CursorImage
{
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<std::uint8_t> rgba;
    // The compositor draws the pointer but sends an image that shows nothing of it (Hyprland:
    // clear on the monitor the pointer is on, black on the others), nor says in which units
    // its hotspot is: where it is drawn, any pixel within the image's width and height of the
    // place, on every side, may be its own.
    bool boxOnly = false;

    // Whether the image hides its pixel at x, y, even in part (alpha above 0 there); false
    // outside it.
    bool covers(int x, int y) const;
};

// Whether the picture has this image drawn into it with the hotspot at x, y: the image's
// opaque pixels found there, to the bit (the few that a blend or a scaled edge may change
// aside). Too few of them inside the picture (the pointer at its right or bottom edge) cannot
// tell. Some compositors draw the pointer into the frames they share (kwin rendering in
// software, wlroots with a software cursor): the pixel under the pointer is then the
// pointer's own.
enum class Drawn { No, Yes, CannotTell };
Drawn carriesPointer(const Picture &picture, const CursorImage &image, int x, int y);

// The pixel under the pointer: the monitor it is on, where on that monitor's picture, and
// where that lies on the desktop as the portal placed the monitor.
struct Aim
{
    std::size_t monitor = 0;
    int column = 0;
    int row = 0;
    screen::Point desktop {};
};

class SharedMonitors
{
public:
    // In the order the portal listed them.
    explicit SharedMonitors(const std::vector<Stream> &places);
    // One more, after them: its index. (A compositor's outputs come and go; a portal's
    // monitors are all there from the start.)
    std::size_t add(const Stream &place);
    // The monitor's place on the desktop, where it is told after it was added.
    void placed(std::size_t monitor, const Stream &place) { monitors[monitor].place = place; }

    // The size the monitor's video was negotiated at, in its own pixels. Until its first
    // frame, a cursor report is measured against it.
    void negotiated(std::size_t monitor, int width, int height);

    // The monitor's latest frame; hide() when its buffer is gone.
    void show(std::size_t monitor, const Picture &picture);
    void hide(std::size_t monitor);
    bool showing(std::size_t monitor) const { return monitors[monitor].picture.pixels; }

    // The monitor's cursor metadata: valid (an id other than 0) and at x, y of its picture.
    // A valid place outside the picture says the pointer is not on this monitor: compositors
    // mark the cursor valid on each monitor its sprite overlaps. True where this report says
    // the pointer has left the monitor. A compositor that tells the place only to a unit of its
    // layout puts it somewhere in a block of across x down pixels from x, y on.
    bool reportPointer(std::size_t monitor, bool valid, int x, int y, int across = 1, int down = 1);
    // The compositor cuts places toward 0 rather than rounding them to the nearest pixel
    // (Hyprland): a claim at a monitor's left or top edge may be a place less than a unit
    // before it, on the monitor beside it, however fine either's pixels.
    void placesCut() { cut = true; }
    // The compositor may draw the pointer into every frame, which only what changes around its
    // image's box tells (Hyprland): on a monitor whose image has not come yet, nothing is read.
    void imagesAwaited() { awaitImages = true; }
    // The monitor's own pixels to a unit of the desktop's layout (2 at 200 %), where the
    // compositor says so: see pointerMonitor(). Else it is taken from the monitor's size in
    // the portal's layout, where that is given.
    void scaled(std::size_t monitor, double scale) { monitors[monitor].scale = scale; }
    // How many reports have come, from every monitor; whether one has come from this one.
    std::uint64_t reports() const { return serial; }
    bool reported(std::size_t monitor) const { return monitors[monitor].reported != 0; }

    // The monitor's pointer image; and, for a new frame, the pointer as the frame was drawn
    // with it (the place and image of that moment) and whether the frames carry it. Where
    // they do, or it cannot be told yet (no frame could: the pointer at an edge, say),
    // read() reads no pixel that the pointer drawn there covers. A frame that cannot tell
    // keeps what the last one that could told.
    void cursorImage(std::size_t monitor, CursorImage image);
    // newImage: the frame's own report brought the latest image. imageApplies: the image
    // lies in the frame as it is (false where the frame is turned from it): else the frame
    // is taken to carry no pointer. before: the frame before it, still in memory, against
    // which an image that shows nothing of the pointer is judged: where the pointer has moved
    // from where it was drawn there, the frames carry it if the pixels have changed both
    // around its old place and around its new one, and do not if they have changed around
    // neither. Until a monitor's own frames have told, it goes by what
    // the other monitors' frames have told, where they agree: a compositor draws the pointer
    // into the frames of all its outputs or of none, and a monitor that has only had the
    // pointer at its edge (or its image after the frame) cannot tell on its own.
    void lookForPointer(std::size_t monitor, bool newImage, bool imageApplies = true,
        const Picture *before = nullptr);
    // Whether the frames are known to carry the pointer, with its known image, and it covers
    // x, y of the frame.
    bool pointerDrawnIn(std::size_t monitor, int x, int y) const;
    // Whether the pixel under the pointer is one that the pointer drawn into the frame may
    // cover, where no frame has told yet whether the frames carry it, or the frame is drawn
    // with an image that is not known: no reading is taken then, and none has failed (a
    // reader is not ready).
    bool undecided() const { return held() != Held::No; }
    // Which it is: no frame could tell (the pointer at a monitor's edge, where too little of it
    // lies in the picture; or, with an image that shows nothing, no frame since it moved), or
    // the frame is drawn with an image never sent. Or the place is told to a block of pixels
    // that are not all one colour (Coarse), so which of them is under the pointer is not
    // known: its size in pixels() across.
    enum class Held { No, CannotTell, Unmoved, UnknownImage, Coarse };
    Held held(int *pixels = nullptr) const;

    // The monitor has stopped streaming: it no longer shows anything, and the pointer is
    // never found on it.
    void end(std::size_t monitor);
    bool ended(std::size_t monitor) const { return monitors[monitor].ended; }
    // ... or so it seemed: it streams again (after a long pause), and shows its next frame.
    void resume(std::size_t monitor) { monitors[monitor].ended = false; }
    bool allEnded() const;

    // The monitor the pointer is on: of those whose latest report has the pointer on them,
    // the one that last reported a move to it; but of two that claim it at edges facing each
    // other, the one at its last column (or row) where its pixels are the finer, whichever
    // reported last. False if none has it.
    bool pointerMonitor(std::size_t *monitor) const;
    // The monitors report a move one after another, and a claim at a monitor's left or top
    // edge may be the rounding of a place on the last column (or row) of a monitor with finer
    // pixels beside it, which that monitor's own report of the move tells (see
    // roundedOnto()). Where the pointer's monitor claims it there, and a finer monitor that
    // may yet claim it has not reported since, the serial of that claim: the reading waits for
    // that report. Else 0. Such a monitor lies beside that edge in the portal's layout, or its
    // latest report had the pointer on or near it (valid, its sprite overlapping): where the
    // portal gives no places, a pointer put there at once from far away is not waited for,
    // but one moved by hand comes near that monitor on its way.
    std::uint64_t awaitedClaim() const;
    // The report awaited has not come (its buffer lost, or the compositor tells that monitor
    // nothing while the pointer is away): the monitors awaited now are not awaited again
    // until they report.
    void giveUpAwaiting();

    // Where the pointer is; false if it is on no shared monitor.
    bool aim(Aim *aim) const;
    // The pixel there, as a COLORREF, 0x00BBGGRR; false if that monitor shows no picture
    // (yet, or any more), the place lies outside it, or the pointer is drawn into it. Where
    // the place is told to a block of pixels, those of the block inside the picture must be
    // one colour, and none of them the pointer's.
    bool read(const Aim &aim, std::uint32_t *colorref) const;

private:
    enum class Knowledge { Unknown, No, Yes };
    // The pointer as a frame was drawn with it: its hotspot at x, y, with that image, or the
    // one before it where the frame's report brought a new one (shown: the frame was found to
    // show it); or with an image that never came, which may cover anything in that image's box.
    struct DrawnPointer
    {
        int x = 0;
        int y = 0;
        std::shared_ptr<const CursorImage> image;
        std::shared_ptr<const CursorImage> former;
        bool shown = false;
        bool unknownImage = false;
    };

    struct Monitor
    {
        Stream place {};
        int negotiatedWidth = 0;
        int negotiatedHeight = 0;
        Picture picture {};
        bool pointerHere = false;
        int edges = 0; // of the picture, where the place is one of its outer pixels
        int pointerX = 0;
        int pointerY = 0;
        int across = 1; // the block the place is told to
        int down = 1;
        std::uint64_t reported = 0; // the serial of its latest report
        std::uint64_t placedAt = 0; // ... of the one that put the pointer where it is here
        bool pointerValid = false; // the latest report's, inside the picture or not
        bool unheard = false; // awaited in vain since its latest report
        std::shared_ptr<const CursorImage> cursor; // the latest image
        std::shared_ptr<const CursorImage> formerCursor; // the one before it
        std::optional<DrawnPointer> drawnAt; // in the frame shown
        // Where the reports since the frame before it put the pointer, the latest last (and
        // where that frame's put it, first).
        std::vector<std::pair<int, int>> placesSinceFrame;
        Knowledge carries = Knowledge::Unknown; // as its own frames have told
        double scale = 0; // as the compositor says, 0 where it does not
        bool ended = false;
    };

    static constexpr std::size_t nobody = std::size_t(-1);
    enum Edge { LeftEdge = 1, RightEdge = 2, TopEdge = 4, BottomEdge = 8 };
    bool holds(std::size_t monitor) const;
    bool awaits(const Monitor &claimant, const Monitor &other) const;
    static bool besideEdge(const Monitor &m, const Monitor &other);
    Knowledge framesCarryPointer(const Monitor &m) const;
    bool coveredByPointer(const Monitor &m, int x, int y) const;
    bool blockCovered(const Monitor &m) const;
    bool blockOneColour(const Monitor &m, std::uint8_t rgb[3]) const;
    static Knowledge changedAround(
        const Picture &before, const Picture &now, const DrawnPointer &was, const DrawnPointer &is);
    std::size_t latestClaim() const;
    double pixelsPerUnit(const Monitor &m) const;
    bool roundedOnto(const Monitor &m, const Monitor &other) const;
    bool mayLieOn(const Monitor &m, const Monitor &other) const;

    std::vector<Monitor> monitors;
    std::uint64_t serial = 0;
    bool cut = false;
    bool awaitImages = false;
    std::size_t holder = nobody; // the monitor the pointer is on
};

} // namespace screencast

#endif
