// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "sharedmonitors_wayland.h"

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

} // namespace

SharedMonitors::SharedMonitors(const std::vector<Stream> &places)
{
    monitors.reserve(places.size());
    for (const Stream &place : places) {
        Monitor monitor;
        monitor.place = place;
        monitors.push_back(monitor);
    }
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

bool SharedMonitors::reportPointer(std::size_t monitor, bool valid, int x, int y)
{
    Monitor &m = monitors[monitor];
    // Measured against what the monitor shows; before its first frame, against its video's
    // size, which is negotiated before any buffer comes.
    const int width = m.picture.pixels ? m.picture.width : m.negotiatedWidth;
    const int height = m.picture.pixels ? m.picture.height : m.negotiatedHeight;
    const bool here = valid && x >= 0 && y >= 0 && x < width && y < height;
    const bool left = m.pointerHere && !here;
    m.pointerHere = here;
    m.pointerX = x;
    m.pointerY = y;
    m.reported = ++serial;
    return left;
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
    const Monitor *latest = nullptr;
    for (const Monitor &m : monitors) {
        if (m.pointerHere && !m.ended && (!latest || m.reported > latest->reported))
            latest = &m;
    }
    if (latest)
        *monitor = std::size_t(latest - monitors.data());
    return latest;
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
    const Picture &picture = monitors[aim.monitor].picture;
    if (!picture.pixels || aim.column < 0 || aim.row < 0 || aim.column >= picture.width
        || aim.row >= picture.height)
        return false;
    const std::size_t at = std::size_t(aim.row) * picture.stride + std::size_t(aim.column) * 4;
    if (at + 4 > picture.bytes)
        return false;
    const std::uint8_t *pixel = picture.pixels + at;
    const Layout &layout = picture.layout;
    *colorref = std::uint32_t(pixel[layout.red]) | std::uint32_t(pixel[layout.green]) << 8
        | std::uint32_t(pixel[layout.blue]) << 16;
    return true;
}

} // namespace screencast
