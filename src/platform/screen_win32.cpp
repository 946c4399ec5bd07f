// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The screen through GDI, in physical pixels whatever the process's DPI awareness.
//
// GetCursorPos and GetPixel agree only while the calling thread is per-monitor DPI aware:
// in a DPI-unaware thread on a scaled display Windows scales the cursor position to logical
// pixels but GetPixel still reads the physical screen, so the pixel read would lie up and to
// the left of the cursor. Qt asks for per-monitor awareness, but goes on without it when it
// is refused (a compatibility setting, -platform windows:dpiawareness=0). So each read runs
// in a per-monitor-aware thread context of its own, where the system has such contexts
// (Windows 10 1607 and later; looked up at run time), and puts the thread's context back.
#include "screen.h"

#include <windows.h>

// screen::ContextData is never defined here: a Context is an HDC under another name.

namespace {

// The names of the newer SDKs, spelled out: older headers lack them.
using DpiContext = HANDLE;
using SetThreadDpiContext = DpiContext(WINAPI *)(DpiContext);
const DpiContext perMonitorAwareV2 = reinterpret_cast<DpiContext>(-4);
const DpiContext perMonitorAware = reinterpret_cast<DpiContext>(-3);

SetThreadDpiContext setThreadDpiContext()
{
    static const auto set = reinterpret_cast<SetThreadDpiContext>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    return set;
}

class PhysicalPixels
{
public:
    PhysicalPixels()
    {
        if (const SetThreadDpiContext set = setThreadDpiContext()) {
            previous = set(perMonitorAwareV2);
            if (!previous)
                previous = set(perMonitorAware); // Windows 10 before 1703 has no V2
        }
    }
    ~PhysicalPixels()
    {
        if (previous)
            setThreadDpiContext()(previous);
    }
    PhysicalPixels(const PhysicalPixels &) = delete;
    PhysicalPixels &operator=(const PhysicalPixels &) = delete;

private:
    DpiContext previous = nullptr;
};

} // namespace

namespace screen {

void useDisplayOf(int, char *[]) { }

bool throughScreenCast()
{
    return false;
}

bool ready()
{
    return true;
}

bool cursorPosition(Point *position)
{
    const PhysicalPixels physical;
    POINT p;
    if (!GetCursorPos(&p))
        return false;
    *position = Point { int(p.x), int(p.y) };
    return true;
}

Context acquire()
{
    const PhysicalPixels physical;
    return reinterpret_cast<Context>(GetDC(nullptr));
}

bool readPixel(Context context, int x, int y, std::uint32_t *colorref)
{
    if (!context)
        return false;
    const PhysicalPixels physical;
    const COLORREF value = GetPixel(reinterpret_cast<HDC>(context), x, y);
    // CLR_INVALID (all 32 bits set) is GDI's word for a pixel outside the clipping region,
    // not white: a real COLORREF always has a zero top byte.
    if (value == CLR_INVALID)
        return false;
    *colorref = value;
    return true;
}

void release(Context context)
{
    if (context)
        ReleaseDC(nullptr, reinterpret_cast<HDC>(context));
}

const char *whyUnreadable()
{
    // Windows keeps the screen from a desktop program only for a while (a UAC prompt, a
    // locked workstation), never for a whole session.
    return nullptr;
}

const char *whyWaiting()
{
    // Always ready: nothing is waited for.
    return nullptr;
}

} // namespace screen
