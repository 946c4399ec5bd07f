// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Prints the client area of each visible top-level window with the given title, as Windows
// itself has it: "x,y,width,height" on the screen, one line per window.
//   windowrect.exe TITLE
// Under Wine the X window can differ: a window manager may resize the X window of a window
// whose size Windows keeps fixed.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL CALLBACK printIfTitled(HWND window, LPARAM title)
{
    wchar_t text[256];
    if (!IsWindowVisible(window) || GetWindowTextW(window, text, 256) == 0
        || *reinterpret_cast<const std::wstring *>(title) != text)
        return TRUE;
    RECT client;
    POINT origin = { 0, 0 };
    GetClientRect(window, &client);
    ClientToScreen(window, &origin);
    std::printf("%ld,%ld,%ld,%ld\n", origin.x, origin.y, client.right, client.bottom);
    return TRUE;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const int length = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
    std::wstring title(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, &title[0], length);
    title.resize(std::size_t(length - 1));
    EnumWindows(printIfTitled, reinterpret_cast<LPARAM>(&title));
    return 0;
}
