// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "sharedmonitors_wayland.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace screencast {

namespace {

// A place on a monitor of width (or height) pixels that the portal says spans logical units
// of the desktop from start on: scaled back into those units. Without a size from the portal
// the monitor is taken as unscaled.
int onDesktop(int start, int logical, int place, int pixels)
{
    if (logical <= 0 || pixels <= 0)
        return start + place;
    return start + int(std::int64_t(place) * logical / pixels);
}

// The picture's pixel at x, y as red, green and blue bytes; the caller has checked the place.
bool pixelAt(const Picture &picture, int x, int y, std::uint8_t rgb[3])
{
    const std::size_t at = std::size_t(y) * picture.stride + std::size_t(x) * 4;
    if (at + 4 > picture.bytes)
        return false;
    const std::uint8_t *pixel = picture.pixels + at;
    rgb[0] = pixel[picture.layout.red];
    rgb[1] = pixel[picture.layout.green];
    rgb[2] = pixel[picture.layout.blue];
    return true;
}

bool inside(const Picture &picture, int x, int y)
{
    return x >= 0 && y >= 0 && x < picture.width && y < picture.height;
}

} // namespace

bool CursorImage::covers(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return at + 4 <= rgba.size() && rgba[at + 3] > 0;
}

Drawn carriesPointer(const Picture &picture, const CursorImage &image, int x, int y)
{
    if (!picture.pixels || !inside(picture, x, y))
        return Drawn::CannotTell;
    const int left = x - image.hotspotX;
    const int top = y - image.hotspotY;
    int compared = 0;
    int matched = 0;
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column) {
            const std::size_t at
                = (std::size_t(row) * std::size_t(image.width) + std::size_t(column)) * 4;
            if (at + 4 > image.rgba.size() || image.rgba[at + 3] != 255
                || !inside(picture, left + column, top + row))
                continue;
            std::uint8_t rgb[3];
            if (!pixelAt(picture, left + column, top + row, rgb))
                continue;
            ++compared;
            if (std::memcmp(rgb, &image.rgba[at], 3) == 0)
                ++matched;
        }
    }
    // A few opaque pixels are too few to tell the pointer from what lies under it.
    constexpr int fewest = 8;
    if (compared < fewest)
        return Drawn::CannotTell;
    return matched * 10 >= compared * 9 ? Drawn::Yes : Drawn::No;
}

SharedMonitors::SharedMonitors(const std::vector<Stream> &places)
{
    monitors.reserve(places.size());
    for (const Stream &place : places)
        add(place);
}

std::size_t SharedMonitors::add(const Stream &place)
{
    Monitor monitor;
    monitor.place = place;
    monitors.push_back(monitor);
    return monitors.size() - 1;
}

void SharedMonitors::negotiated(std::size_t monitor, int width, int height)
{
    monitors[monitor].negotiatedWidth = width;
    monitors[monitor].negotiatedHeight = height;
}

void SharedMonitors::show(std::size_t monitor, const Picture &picture)
{
    monitors[monitor].picture = picture;
}

void SharedMonitors::hide(std::size_t monitor)
{
    monitors[monitor].picture = Picture();
}

void SharedMonitors::cursorImage(std::size_t monitor, CursorImage image)
{
    Monitor &m = monitors[monitor];
    m.formerCursor = std::move(m.cursor);
    m.cursor = std::make_shared<const CursorImage>(std::move(image));
    // The frame shown came before any image, and may have been drawn with the pointer where
    // it is (the latest place told since): an image that shows nothing is taken to lie there.
    if (m.cursor->boxOnly && !m.drawnAt && m.pointerValid && m.picture.pixels)
        m.drawnAt = DrawnPointer { m.pointerX, m.pointerY, m.cursor, nullptr };
}

// The frame carries the pointer as it was when the frame was drawn: at the place and with the
// image of its own report, not of any that comes after it with no new frame (a short move, a
// new image). What the frame shows of that pointer is kept with it, and whether the frames
// carry the pointer at all is told by a frame that can tell. A frame whose own report brings
// a new image may still show the one before it (kwin): it may carry either.
void SharedMonitors::lookForPointer(
    std::size_t monitor, bool newImage, bool imageApplies, const Picture *before)
{
    Monitor &m = monitors[monitor];
    std::shared_ptr<const CursorImage> former;
    if (newImage && m.formerCursor && !m.formerCursor->rgba.empty())
        former = m.formerCursor;
    const std::optional<DrawnPointer> previous = m.drawnAt;
    m.drawnAt.reset();
    if (!imageApplies || !m.pointerValid || !m.cursor || m.cursor->rgba.empty())
        return;
    m.drawnAt = DrawnPointer { m.pointerX, m.pointerY, m.cursor, former };
    if (m.cursor->boxOnly) {
        // Nothing in the frame can be matched with such an image: only what has changed
        // since the frame before tells.
        m.placesSinceFrame.assign(1, { m.pointerX, m.pointerY });
        if (before && before->pixels && previous && previous->image && previous->image->boxOnly) {
            const Knowledge told = changedAround(*before, m.picture, *previous, *m.drawnAt);
            if (told != Knowledge::Unknown)
                m.carries = told;
        }
        return;
    }
    const auto shownAt = [&](int x, int y) {
        Drawn drawn = carriesPointer(m.picture, *m.cursor, x, y);
        if (former && drawn != Drawn::Yes) {
            const Drawn formerDrawn = carriesPointer(m.picture, *former, x, y);
            if (formerDrawn != Drawn::No)
                drawn = formerDrawn;
        }
        return drawn;
    };
    Drawn drawn = shownAt(m.pointerX, m.pointerY);
    // A frame drawn before the latest moves that its report tells of (kwin, after a long
    // move) shows the pointer at one of the places reported since the last frame: there it
    // was drawn, and there its pixels lie.
    for (auto place = m.placesSinceFrame.rbegin();
        drawn == Drawn::No && place != m.placesSinceFrame.rend(); ++place) {
        if ((place->first != m.pointerX || place->second != m.pointerY)
            && shownAt(place->first, place->second) == Drawn::Yes) {
            drawn = Drawn::Yes;
            m.drawnAt->x = place->first;
            m.drawnAt->y = place->second;
        }
    }
    m.placesSinceFrame.assign(1, { m.pointerX, m.pointerY });
    m.drawnAt->shown = drawn == Drawn::Yes;
    if (drawn == Drawn::No && m.carries == Knowledge::Yes) {
        // Frames that have carried the pointer go on carrying it: one that does not show the
        // latest image, after a move, is drawn with an image that never came (kwin sends none
        // for the resize arrows it shows over a window's edge, and draws them all the same).
        // Which of its pixels are the pointer's is not known: none under the image's whole
        // box is read. The frames no longer carry the pointer (a hardware cursor plane back)
        // where the image has gone from the place where the last frame showed it, or where
        // the frame shows neither the image its own report brings nor the one before, that
        // one known (kwin sends its image anew as the pointer leaves the edge, with a frame
        // still drawn with the arrows).
        const bool gone = previous && previous->shown && previous->x == m.pointerX
            && previous->y == m.pointerY && previous->image == m.cursor;
        const bool neither = newImage && !(previous && previous->unknownImage);
        if (!gone && !neither) {
            m.drawnAt->unknownImage = true;
            return;
        }
    }
    if (drawn != Drawn::CannotTell)
        m.carries = drawn == Drawn::Yes ? Knowledge::Yes : Knowledge::No;
}

// Whether the pixels of the pointer's box (as coveredByPointer() takes it for an image that
// shows nothing) have changed from one frame to the next, around where the first was drawn
// with the pointer and around where the second is: changed around both, the frames carry it;
// around neither, they do not. Boxes that overlap, or pictures of other sizes, cannot tell;
// nor can a change around one place alone (what lies there changed, or the pointer is
// half outside).
SharedMonitors::Knowledge SharedMonitors::changedAround(
    const Picture &before, const Picture &now, const DrawnPointer &was, const DrawnPointer &is)
{
    const int width = is.image->width;
    const int height = is.image->height;
    if (before.width != now.width || before.height != now.height || before.stride != now.stride
        || (was.x == is.x && was.y == is.y)
        || (std::abs(was.x - is.x) <= 2 * width && std::abs(was.y - is.y) <= 2 * height))
        return Knowledge::Unknown;
    const auto changed = [&](int atX, int atY) {
        for (int y = std::max(0, atY - height); y <= std::min(now.height - 1, atY + height); ++y) {
            for (int x = std::max(0, atX - width); x <= std::min(now.width - 1, atX + width); ++x) {
                std::uint8_t a[3];
                std::uint8_t b[3];
                if (pixelAt(before, x, y, a) && pixelAt(now, x, y, b) && std::memcmp(a, b, 3) != 0)
                    return true;
            }
        }
        return false;
    };
    const bool old = changed(was.x, was.y);
    const bool fresh = changed(is.x, is.y);
    if (old && fresh)
        return Knowledge::Yes;
    return !old && !fresh ? Knowledge::No : Knowledge::Unknown;
}

SharedMonitors::Knowledge SharedMonitors::framesCarryPointer(const Monitor &m) const
{
    if (m.carries != Knowledge::Unknown)
        return m.carries;
    Knowledge told = Knowledge::Unknown;
    for (const Monitor &other : monitors) {
        if (other.carries == Knowledge::Unknown)
            continue;
        if (told != Knowledge::Unknown && told != other.carries)
            return Knowledge::Unknown;
        told = other.carries;
    }
    return told;
}

// Whether the pixel at x, y of the monitor's frame may be the pointer's own: where the frames
// carry the pointer, or it cannot be told yet, a pixel that the pointer, as the frame was
// drawn, covers (alpha above 0 there, its blended edge too).
bool SharedMonitors::coveredByPointer(const Monitor &m, int x, int y) const
{
    if (!m.drawnAt || framesCarryPointer(m) == Knowledge::No)
        return false;
    const DrawnPointer &p = *m.drawnAt;
    for (const CursorImage *image : { p.image.get(), p.former.get() }) {
        if (!image)
            continue;
        if (image->boxOnly)
            return std::abs(x - p.x) <= image->width && std::abs(y - p.y) <= image->height;
        const int column = x - p.x + image->hotspotX;
        const int row = y - p.y + image->hotspotY;
        if (p.unknownImage ? column >= 0 && row >= 0 && column < image->width && row < image->height
                           : image->covers(column, row))
            return true;
    }
    return false;
}

// Whether any pixel of the block that the place is told to (one pixel, mostly) may be the
// pointer's own.
bool SharedMonitors::blockCovered(const Monitor &m) const
{
    for (int y = m.pointerY; y < m.pointerY + m.down; ++y) {
        for (int x = m.pointerX; x < m.pointerX + m.across; ++x) {
            if (inside(m.picture, x, y) && coveredByPointer(m, x, y))
                return true;
        }
    }
    return false;
}

// The colour of the block the place is told to, where those of its pixels inside the picture
// are all one.
bool SharedMonitors::blockOneColour(const Monitor &m, std::uint8_t rgb[3]) const
{
    bool found = false;
    for (int y = m.pointerY; y < m.pointerY + m.down; ++y) {
        for (int x = m.pointerX; x < m.pointerX + m.across; ++x) {
            std::uint8_t here[3];
            if (!inside(m.picture, x, y) || !pixelAt(m.picture, x, y, here))
                continue;
            if (found && std::memcmp(here, rgb, 3) != 0)
                return false;
            std::memcpy(rgb, here, 3);
            found = true;
        }
    }
    return found;
}

SharedMonitors::Held SharedMonitors::held(int *pixels) const
{
    Aim at;
    if (!aim(&at))
        return Held::No;
    const Monitor &m = monitors[at.monitor];
    if (!m.picture.pixels || !inside(m.picture, at.column, at.row))
        return Held::No;
    if (awaitImages && !m.cursor)
        return Held::Unmoved;
    if (blockCovered(m)) {
        // A frame drawn with an image that is not known tells nothing of the pointer's pixels
        // either: its pointer's box is held. It is no reason to say that the pointer is drawn
        // in (the next frame may show a pointer whose middle is clear again).
        if (m.drawnAt && m.drawnAt->unknownImage)
            return Held::UnknownImage;
        if (framesCarryPointer(m) != Knowledge::Unknown)
            return Held::No;
        return m.drawnAt && m.drawnAt->image->boxOnly ? Held::Unmoved : Held::CannotTell;
    }
    std::uint8_t rgb[3];
    if ((m.across > 1 || m.down > 1) && !blockOneColour(m, rgb)) {
        if (pixels)
            *pixels = std::max(m.across, m.down);
        return Held::Coarse;
    }
    return Held::No;
}

bool SharedMonitors::pointerDrawnIn(std::size_t monitor, int x, int y) const
{
    const Monitor &m = monitors[monitor];
    if (framesCarryPointer(m) != Knowledge::Yes || (m.drawnAt && m.drawnAt->unknownImage))
        return false;
    if (x != m.pointerX || y != m.pointerY)
        return coveredByPointer(m, x, y);
    return blockCovered(m);
}

bool SharedMonitors::reportPointer(
    std::size_t monitor, bool valid, int x, int y, int across, int down)
{
    Monitor &m = monitors[monitor];
    // Measured against what the monitor shows; before its first frame, against its video's
    // size, which is negotiated before any buffer comes.
    const int width = m.picture.pixels ? m.picture.width : m.negotiatedWidth;
    const int height = m.picture.pixels ? m.picture.height : m.negotiatedHeight;
    const bool here = valid && x >= 0 && y >= 0 && x < width && y < height;
    const bool left = m.pointerHere && !here;
    const bool entering = here && !m.pointerHere;
    const bool moved = x != m.pointerX || y != m.pointerY;
    m.pointerHere = here;
    m.pointerValid = valid;
    m.pointerX = x;
    m.pointerY = y;
    m.across = std::max(1, across);
    m.down = std::max(1, down);
    m.edges = 0;
    if (here) {
        m.edges = (x == 0 ? LeftEdge : 0) | (x + m.across - 1 >= width - 1 ? RightEdge : 0)
            | (y == 0 ? TopEdge : 0) | (y + m.down - 1 >= height - 1 ? BottomEdge : 0);
    }
    m.reported = ++serial;
    m.unheard = false;
    if (here && (entering || moved))
        m.placedAt = m.reported;
    // A few suffice: a frame is drawn at most a few reports before it is sent. A pointer
    // standing still is reported again and again (mutter, in every buffer): once is enough.
    if (here && (m.placesSinceFrame.empty() || m.placesSinceFrame.back() != std::make_pair(x, y))) {
        constexpr std::size_t kept = 32;
        if (m.placesSinceFrame.size() == kept)
            m.placesSinceFrame.erase(m.placesSinceFrame.begin());
        m.placesSinceFrame.emplace_back(x, y);
    }

    if (!here) {
        if (holder == monitor)
            holder = latestClaim();
        return left;
    }
    if (holds(holder) && holder != monitor) {
        const Monitor &h = monitors[holder];
        // Where the pointer stands still, desktops say so again and again (mutter in every
        // buffer, on every monitor that claims it): that tells of no move to this monitor.
        const bool again = !entering && !moved;
        if (again || roundedOnto(m, h))
            return left;
    }
    holder = monitor;
    return left;
}

bool SharedMonitors::holds(std::size_t monitor) const
{
    return monitor < monitors.size() && monitors[monitor].pointerHere && !monitors[monitor].ended;
}

double SharedMonitors::pixelsPerUnit(const Monitor &m) const
{
    if (m.scale > 0)
        return m.scale;
    const int width = m.picture.pixels ? m.picture.width : m.negotiatedWidth;
    return m.place.width > 0 && width > 0 ? double(width) / m.place.width : 0;
}

// Compositors round the pointer's place to the nearest pixel of each monitor that its sprite
// overlaps (mutter, wlroots): a place less than half a pixel before a monitor's first column
// is put on that column, one in the last half of its last column past it. So where the
// monitor on the left has the finer pixels (200 % beside 100 %), a place just before the
// edge they share is rounded onto both, to the last column of the one it lies on and to the
// first of the other: 2047.25 of a 200 % monitor's 2048 columns is 2047 there, and 0 on the
// 100 % monitor to its right. Where the one on the left is as coarse or coarser, no place is
// rounded onto both, and claims at the two edges are of two moments: the latest move decides.
// (The same for rows.) Whether this monitor's claim is such a rounding of a place on the
// other one.
bool SharedMonitors::roundedOnto(const Monitor &m, const Monitor &other) const
{
    const bool facing = (m.edges & LeftEdge && other.edges & RightEdge)
        || (m.edges & TopEdge && other.edges & BottomEdge);
    return facing && mayLieOn(m, other);
}

// Whether a claim at m's left or top edge may be a place on the other monitor: rounded onto
// m from the last column of finer pixels, or cut onto it from less than a unit before it.
bool SharedMonitors::mayLieOn(const Monitor &m, const Monitor &other) const
{
    const double mine = pixelsPerUnit(m);
    return cut || (mine > 0 && pixelsPerUnit(other) > mine);
}

std::size_t SharedMonitors::latestClaim() const
{
    const Monitor *latest = nullptr;
    for (const Monitor &m : monitors) {
        if (m.pointerHere && !m.ended && (!latest || m.reported > latest->reported))
            latest = &m;
    }
    return latest ? std::size_t(latest - monitors.data()) : nobody;
}

void SharedMonitors::end(std::size_t monitor)
{
    monitors[monitor].ended = true;
    monitors[monitor].picture = Picture();
}

bool SharedMonitors::allEnded() const
{
    for (const Monitor &monitor : monitors) {
        if (!monitor.ended)
            return false;
    }
    return true;
}

bool SharedMonitors::pointerMonitor(std::size_t *monitor) const
{
    // The holder may have ended since.
    const std::size_t on = holds(holder) ? holder : latestClaim();
    if (on == nobody)
        return false;
    *monitor = on;
    return true;
}

std::uint64_t SharedMonitors::awaitedClaim() const
{
    std::size_t on = 0;
    if (!pointerMonitor(&on))
        return 0;
    const Monitor &m = monitors[on];
    if (!(m.edges & (LeftEdge | TopEdge)) || (!cut && pixelsPerUnit(m) <= 0))
        return 0;
    for (const Monitor &other : monitors) {
        if (awaits(m, other))
            return m.placedAt;
    }
    return 0;
}

bool SharedMonitors::awaits(const Monitor &claimant, const Monitor &other) const
{
    return &other != &claimant && !other.ended && !other.unheard
        && (other.pointerValid || besideEdge(claimant, other)) && other.reported < claimant.placedAt
        && mayLieOn(claimant, other);
}

// Whether the portal lays the other monitor out just left of m where the pointer is at m's
// left edge, or just above it where at its top edge. (A desktop that gives no positions puts
// every monitor at 0, 0: none lies beside another.)
bool SharedMonitors::besideEdge(const Monitor &m, const Monitor &other)
{
    const Stream &a = m.place;
    const Stream &b = other.place;
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0)
        return false;
    const bool left = (m.edges & LeftEdge) && b.x + b.width == a.x && b.y < a.y + a.height
        && a.y < b.y + b.height;
    const bool above = (m.edges & TopEdge) && b.y + b.height == a.y && b.x < a.x + a.width
        && a.x < b.x + b.width;
    return left || above;
}

void SharedMonitors::giveUpAwaiting()
{
    std::size_t on = 0;
    if (awaitedClaim() == 0 || !pointerMonitor(&on))
        return;
    for (Monitor &other : monitors) {
        if (awaits(monitors[on], other))
            other.unheard = true;
    }
}

bool SharedMonitors::aim(Aim *aim) const
{
    std::size_t index = 0;
    if (!pointerMonitor(&index))
        return false;
    const Monitor &m = monitors[index];
    const int width = m.picture.pixels ? m.picture.width : m.negotiatedWidth;
    const int height = m.picture.pixels ? m.picture.height : m.negotiatedHeight;
    aim->monitor = index;
    aim->column = m.pointerX;
    aim->row = m.pointerY;
    aim->desktop = screen::Point { onDesktop(m.place.x, m.place.width, m.pointerX, width),
        onDesktop(m.place.y, m.place.height, m.pointerY, height) };
    return true;
}

bool SharedMonitors::read(const Aim &aim, std::uint32_t *colorref) const
{
    if (aim.monitor >= monitors.size())
        return false;
    const Monitor &m = monitors[aim.monitor];
    std::uint8_t rgb[3];
    if (!m.picture.pixels || !inside(m.picture, aim.column, aim.row))
        return false;
    if (aim.column == m.pointerX && aim.row == m.pointerY && (m.across > 1 || m.down > 1)) {
        if (blockCovered(m) || !blockOneColour(m, rgb))
            return false;
    } else if (coveredByPointer(m, aim.column, aim.row)
        || !pixelAt(m.picture, aim.column, aim.row, rgb)) {
        return false;
    }
    *colorref = std::uint32_t(rgb[0]) | std::uint32_t(rgb[1]) << 8 | std::uint32_t(rgb[2]) << 16;
    return true;
}

} // namespace screencast
