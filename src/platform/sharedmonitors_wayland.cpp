// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "sharedmonitors_wayland.h"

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
}

// The frame carries the pointer as it was when the frame was drawn: at the place and with the
// image of its own report, not of any that comes after it with no new frame (a short move, a
// new image). What the frame shows of that pointer is kept with it, and whether the frames
// carry the pointer at all is told by a frame that can tell. A frame whose own report brings
// a new image may still show the one before it (kwin): it may carry either.
void SharedMonitors::lookForPointer(std::size_t monitor, bool newImage, bool imageApplies)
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
        const int column = x - p.x + image->hotspotX;
        const int row = y - p.y + image->hotspotY;
        if (p.unknownImage ? column >= 0 && row >= 0 && column < image->width && row < image->height
                           : image->covers(column, row))
            return true;
    }
    return false;
}

SharedMonitors::Held SharedMonitors::held() const
{
    Aim at;
    if (!aim(&at))
        return Held::No;
    const Monitor &m = monitors[at.monitor];
    if (!m.picture.pixels || !coveredByPointer(m, at.column, at.row))
        return Held::No;
    // A frame drawn with an image that is not known tells nothing of the pointer's pixels
    // either: its pointer's box is held. It is no reason to say that the pointer is drawn in
    // (the next frame may show a pointer whose middle is clear again).
    if (m.drawnAt && m.drawnAt->unknownImage)
        return Held::UnknownImage;
    return framesCarryPointer(m) == Knowledge::Unknown ? Held::CannotTell : Held::No;
}

bool SharedMonitors::pointerDrawnIn(std::size_t monitor, int x, int y) const
{
    const Monitor &m = monitors[monitor];
    return framesCarryPointer(m) == Knowledge::Yes && !(m.drawnAt && m.drawnAt->unknownImage)
        && coveredByPointer(m, x, y);
}

bool SharedMonitors::reportPointer(std::size_t monitor, bool valid, int x, int y)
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
    m.edges = 0;
    if (here) {
        m.edges = (x == 0 ? LeftEdge : 0) | (x == width - 1 ? RightEdge : 0)
            | (y == 0 ? TopEdge : 0) | (y == height - 1 ? BottomEdge : 0);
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
    const double mine = pixelsPerUnit(m);
    return facing && mine > 0 && pixelsPerUnit(other) > mine;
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
    const double mine = pixelsPerUnit(m);
    if (!(m.edges & (LeftEdge | TopEdge)) || mine <= 0)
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
        && pixelsPerUnit(other) > pixelsPerUnit(claimant);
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
    if (!m.picture.pixels || !inside(m.picture, aim.column, aim.row)
        || coveredByPointer(m, aim.column, aim.row)
        || !pixelAt(m.picture, aim.column, aim.row, rgb))
        return false;
    *colorref = std::uint32_t(rgb[0]) | std::uint32_t(rgb[1]) << 8 | std::uint32_t(rgb[2]) << 16;
    return true;
}

} // namespace screencast
