// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Checks the Windows side of the platform layer against a real Win32: Wine's on the
// project's Linux machines (see tests/e2e/wine.sh), or Windows itself. Plain C++ and the
// Windows API, no Qt: that part of the program is built and run here as it ships.
//
// Some checks start this program again in a mode of its own (the first argument), to see
// what a fresh process does with its standard output or from another folder.
#include "colortext.h"
#include "exportblock.h"
#include "platform/ansi.h"
#include "platform/output.h"
#include "platform/paths.h"
#include "platform/screen.h"
#include "platform/textfile.h"
#include "platform/wide_win32.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs every check in one process and counts the outcomes in these two totals, which decide the
// exit code. A failed check is printed and the run goes on, so one run shows all failures. Where a
// fresh process is needed, run() starts this executable or a copy with a mode word, main()
// branches on that word before any check, and the parent reads back the file the child wrote.
// Environment and current folder belong to the whole process, so the path checks set them before
// each use.
int passed = 0;
int failed = 0;

void check(bool ok, const std::string &what, const std::string &detail = std::string())
{
    std::printf("%s: %s%s%s\n", ok ? "ok" : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
        detail.c_str());
    // The conditional yields the variable itself, not a copy, so the increment lands in the chosen
    // total.
    ++(ok ? passed : failed);
}

// Both values are printed only on a mismatch, which keeps the lines of passed checks short.
void checkEqual(const std::string &actual, const std::string &expected, const std::string &what)
{
    check(actual == expected, what,
        actual == expected ? "" : "got \"" + actual + "\", wanted \"" + expected + "\"");
}

// Eight digits with leading zeros, so RGB(0x12, 0x34, 0x56) prints as 0x00563412: red is the
// lowest byte.
std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::wstring selfPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Runs program with its standard output on out (which may be null or invalid), returns its
// exit code.
DWORD run(const std::wstring &program, const std::wstring &mode, HANDLE out,
    const std::wstring &dir = std::wstring())
{
    // The quotes keep a path with spaces together as argv[0], so that the mode arrives as argv[1].
    std::wstring commandLine = L"\"" + program + L"\" " + mode;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // With this flag the child takes all three handles from here, so input and error are passed on
    // explicitly. The handle in out must be inheritable to be of use to the child.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, hence a modifiable buffer and not c_str().
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
            dir.empty() ? nullptr : dir.c_str(), &startup, &process))
        return 0xffffffff;
    // A child still running after 30 seconds gives STILL_ACTIVE (259) as its code, so callers that
    // expect 0 report a failure instead of hanging.
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0xffffffff;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// A file that cannot be opened gives a text of its own, so the printed mismatch tells it from an
// empty file.
std::string readFile(const std::wstring &path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(no file)";
    char buffer[4096];
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so the count has to be tested too.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// GetTempPathW ends its result with a backslash, so the name is simply appended. A folder left by
// an earlier run is used again, with whatever it holds.
std::wstring tempFolder(const wchar_t *name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The test window belongs to this thread, so its messages are handled only while somebody pumps
// them. A plain Sleep would leave it unresponsive.
void pumpFor(DWORD milliseconds)
{
    const DWORD end = GetTickCount() + milliseconds;
    while (GetTickCount() < end) {
        MSG message;
        // PeekMessageW returns at once when the queue is empty. GetMessageW would block past the
        // deadline.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

void checkScreen()
{
    // The three bytes of each colour differ, so swapped channels cannot go unnoticed.
    const COLORREF colours[] = { RGB(0x12, 0x34, 0x56), RGB(0x87, 0xce, 0xeb) };
    WNDCLASSW windowClass = {};
    // DefWindowProcW erases the window with the class brush, so changing that brush is all it
    // takes to change the colour.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VantilCheck";
    windowClass.hbrBackground = CreateSolidBrush(colours[0]);
    RegisterClassW(&windowClass);
    // A popup without a border is client area throughout: it covers 100 to 299 both ways, and the
    // cursor position used below lies inside it. Topmost keeps ordinary windows from covering it.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"VantilCheck", L"check", WS_POPUP | WS_VISIBLE,
        100, 100, 200, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    check(window != nullptr, "a window of a known colour opens");

    for (COLORREF colour : colours) {
        SetClassLongPtrW(
            window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(CreateSolidBrush(colour)));
        // TRUE asks for the background to be erased, without which the new brush would not show.
        // UpdateWindow then has the painting done at once.
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        // The pause gives the screen time to show the new colour before it is read.
        pumpFor(500);
        // The two coordinates differ, so a mix-up of x and y would show.
        SetCursorPos(150, 160);
        pumpFor(100);

        std::uint32_t colorref = 0;
        screen::Point position {};
        // A null return means success here.
        const bool read = screen::readUnderCursor(&position, &colorref) == nullptr;
        check(read, "the pixel under the cursor is read");
        checkEqual(std::to_string(position.x) + "," + std::to_string(position.y), "150,160",
            "the cursor is where SetCursorPos put it");
        checkEqual(hex(colorref), hex(colour), "the COLORREF is the window's colour");
        const ColorTexts texts = colorTexts(splitColorref(colorref));
        // The expected text comes from the colour painted, not from the one read: RGB(0x87, 0xce,
        // 0xeb) must give rgb(135,206,235).
        const Rgb rgb = splitColorref(colour);
        char expected[32];
        std::snprintf(expected, sizeof expected, "rgb(%u,%u,%u)", rgb.red, rgb.green, rgb.blue);
        checkEqual(std::string(texts.rgb, texts.rgbLength), expected,
            "red, green and blue come from the right bytes");
    }

    screen::Context context = screen::acquire();
    // An arbitrary start value that has to survive the failed read. GetPixel reports failure as
    // 0xffffffff, whose three colour bytes would pass for white.
    std::uint32_t colorref = 0x12345678;
    const bool outside = screen::readPixel(context, -30000, -30000, &colorref);
    screen::release(context);
    check(!outside, "a pixel outside every screen is a failed read, not white");
    checkEqual(hex(colorref), "0x12345678", "a failed read gives no value");

    DestroyWindow(window);
}

void checkAnsi()
{
    // The byte values expected below hold for this code page only, so a failure here explains
    // those that follow.
    checkEqual(std::to_string(GetACP()), "1252", "the ANSI code page is 1252");

    std::string encoded;
    std::string error;
    check(ansi::encode("caf\xc3\xa9", &encoded, &error) && encoded == "caf\xe9",
        "\"café\" encodes to its cp1252 bytes");
    // Neither of the two characters exists in cp1252, and the message is searched for the first
    // one.
    const bool refused = !ansi::encode("sky \xe6\x97\xa5\xe6\x9c\xac", &encoded, &error);
    check(refused, "a name with \"日本\" is refused");
    check(error.find("\"\xe6\x97\xa5\"") != std::string::npos
            && error.find("1252") != std::string::npos,
        "the refusal names the character and the code page", error);
    // Left to itself, the Windows conversion may put a plain "e" here, and the name would change
    // silently.
    check(!ansi::encode("\xc4\x97", &encoded, &error), "no best-fit look-alike for \"ė\"");

    // The entry without a name gives a line that begins with the colon.
    const std::string block = exportBlock({ { "caf\xc3\xa9", "rgb(135,206,235)", "#87ceeb" },
        { "", "rgb(255,255,255)", "#ffffff" } });
    check(ansi::encode(block, &encoded, &error)
            && encoded
                == "Color values \r\ncaf\xe9: rgb(135,206,235), #87ceeb\r\n"
                   ": rgb(255,255,255), #ffffff\r\n",
        "the whole export block, with CR LF, in cp1252");
}

// All four variables are removed first, so neither the tester's own home nor the previous case can
// influence the result.
void setEnvironment(const std::vector<std::pair<const wchar_t *, const wchar_t *>> &values)
{
    for (const wchar_t *name : { L"HOME", L"USERPROFILE", L"HOMEDRIVE", L"HOMEPATH" })
        SetEnvironmentVariableW(name, nullptr);
    for (const auto &value : values)
        SetEnvironmentVariableW(value.first, value.second);
}

void checkPaths()
{
    struct Case
    {
        std::vector<std::pair<const wchar_t *, const wchar_t *>> environment;
        const char *path;
        const char *what;
    };
    // The first two cases also set a variable of lower rank to another folder, so a wrong order
    // gives a wrong path. Where no home is found, "~" stays in the path as it is.
    const Case cases[] = {
        { { { L"HOME", L"C:\\home\\ann" }, { L"USERPROFILE", L"C:\\Users\\x" } },
            "C:\\home\\ann\\Desktop\\exportColor.txt", "HOME first" },
        { { { L"USERPROFILE", L"C:\\Users\\ann" }, { L"HOMEPATH", L"\\x" } },
            "C:\\Users\\ann\\Desktop\\exportColor.txt", "then USERPROFILE" },
        { { { L"HOMEDRIVE", L"D:" }, { L"HOMEPATH", L"\\Users\\bob" } },
            "D:\\Users\\bob\\Desktop\\exportColor.txt", "then HOMEDRIVE and HOMEPATH" },
        { { { L"HOMEPATH", L"\\Users\\bob" } }, "\\Users\\bob\\Desktop\\exportColor.txt",
            "HOMEPATH without HOMEDRIVE" },
        { { { L"HOMEDRIVE", L"D:" } }, "~\\Desktop\\exportColor.txt",
            "HOMEDRIVE alone is no home" },
        { {}, "~\\Desktop\\exportColor.txt", "no home at all" },
        { { { L"USERPROFILE", L"C:\\Users\\Zo\xeb" } },
            "C:\\Users\\Zo\xc3\xab\\Desktop\\exportColor.txt", "a home beyond ASCII" },
    };
    for (const Case &c : cases) {
        setEnvironment(c.environment);
        checkEqual(paths::exportFilePath(), c.path, std::string("export path: ") + c.what);
    }

    // The current folder is saved because the resource path outside a package follows it, and it
    // is put back after the two changes.
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    SetCurrentDirectoryW(L"C:\\");
    checkEqual(
        paths::resourcePath("vantil.png"), "C:\\vantil.png", "a drive root gives one separator");
    SetCurrentDirectoryW(L"C:\\windows");
    checkEqual(paths::resourcePath("vantil.png"), "C:\\windows\\vantil.png",
        "a folder gives a backslash between");
    SetCurrentDirectoryW(before);
    checkEqual(paths::parentDirectory("C:\\Program Files\\Vantil\\bin\\vantil.exe"),
        "C:\\Program Files\\Vantil\\bin", "the folder of an executable");
    checkEqual(paths::parentDirectory("C:\\bin"), "C:\\", "a drive root stays whole");

    // A copy of this program inside a package tree finds the tree's resources from anywhere.
    const std::wstring package = tempFolder(L"vantil-package");
    // CreateDirectoryW makes one level at a time, so parents come before children.
    CreateDirectoryW((package + L"\\bin").c_str(), nullptr);
    CreateDirectoryW((package + L"\\share").c_str(), nullptr);
    CreateDirectoryW((package + L"\\share\\vantil").c_str(), nullptr);
    const std::wstring copy = package + L"\\bin\\vantil.exe";
    // FALSE overwrites a copy left by an earlier run, so the program tested is the present one.
    CopyFileW(selfPath().c_str(), copy.c_str(), FALSE);
    const std::wstring outPath = tempFolder(L"vantil-out") + L"\\resource.txt";
    // Handles are not inherited by default. Without TRUE here the child could not write to the
    // file.
    SECURITY_ATTRIBUTES inherit = { sizeof inherit, nullptr, TRUE };
    HANDLE out = CreateFileW(
        outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    // Started in C:\, the copy would answer C:\vantil.png if it went by the current folder.
    const DWORD code = run(copy, L"resource-path", out, L"C:\\");
    CloseHandle(out);
    check(code == 0, "the packaged copy runs");
    checkEqual(readFile(outPath), wide::toUtf8(package) + "\\share\\vantil\\vantil.png",
        "from its package, resources come from share\\vantil beside bin");
}

void checkTextFile()
{
    const std::wstring folder = tempFolder(L"vantil-textfile");
    const std::wstring path = folder + L"\\exportColor.txt";
    // The temporary folder outlives a run, and an old file would make the first append add to it
    // instead of creating it. With no file there the call just fails, which does no harm.
    DeleteFileW(path.c_str());
    std::string error;
    const std::string file = wide::toUtf8(path);
    // The second append runs only if the first succeeded, so the error printed belongs to the call
    // that failed.
    check(textfile::append(file, "Color values \r\n", &error)
            && textfile::append(file, "a: rgb(0,0,0), #000000\r\n", &error),
        "append creates the file and appends to it", error);
    checkEqual(readFile(path), "Color values \r\na: rgb(0,0,0), #000000\r\n",
        "the file holds both writes in order");

    // Cleared so that a text found afterwards must come from this call.
    error.clear();
    check(!textfile::append(wide::toUtf8(folder + L"\\missing\\exportColor.txt"), "x", &error)
            && !error.empty(),
        "a missing folder is reported, with the system's reason", error);
    error.clear();
    check(!textfile::append(wide::toUtf8(folder), "x", &error) && !error.empty(),
        "a folder in place of the file is reported", error);
}

void checkStandardOutput()
{
    const std::wstring path = tempFolder(L"vantil-out") + L"\\lines.txt";
    SECURITY_ATTRIBUTES inherit = { sizeof inherit, nullptr, TRUE };
    HANDLE out = CreateFileW(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    check(run(selfPath(), L"write-lines", out) == 0, "a process with a file for standard output");
    CloseHandle(out);
    // The child writes its pair of lines twice, so both pairs must arrive complete and in order.
    checkEqual(readFile(path), "rgb(1,2,3)\r\n#010203\r\nrgb(1,2,3)\r\n#010203\r\n",
        "writes its lines with CR LF");

    // With nowhere to write, the exit code is all that can be checked.
    check(run(selfPath(), L"write-lines", nullptr) == 0,
        "without standard output (a null handle) nothing fails");
    check(run(selfPath(), L"write-lines", INVALID_HANDLE_VALUE) == 0,
        "without standard output (an invalid handle) nothing fails");
}

int writeLines()
{
    output::reserve();
    // The lowest byte is red, so this value gives rgb(1,2,3) and #010203.
    const ColorTexts texts = colorTexts(splitColorref(0x00030201));
    for (int i = 0; i < 2; ++i)
        output::writeLines(texts.rgb, texts.rgbLength, texts.hex, ColorTexts::hexLength);
    // The lines are written by a thread of the output's own: wait for it, as the program
    // does when its event loop ends.
    output::finish();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // As Qt does for the program: GetCursorPos and GetPixel then agree in physical pixels.
    SetProcessDPIAware();

    const std::string mode = argc > 1 ? argv[1] : "";
    // The modes return before any check runs. Otherwise a child would start children of its own,
    // and its output would hold more than the parent compares.
    if (mode == "write-lines")
        return writeLines();
    if (mode == "resource-path") {
        // No line end is added, since the parent compares the whole file with the path.
        std::fputs(paths::resourcePath("vantil.png").c_str(), stdout);
        return 0;
    }

    // By the name Qt's window class asks for: with any other name windows fall back to a
    // generic icon wherever vantil.png is not found.
    check(LoadIconW(GetModuleHandleW(nullptr), L"IDI_ICON1") != nullptr,
        "the executable carries its icon as IDI_ICON1");
    checkScreen();
    checkAnsi();
    checkPaths();
    checkTextFile();
    checkStandardOutput();
    std::printf("%d passed, %d failed\n", passed, failed);
    // Any failed check makes the exit code 1, so a calling script need not read the output.
    return failed == 0 ? 0 : 1;
}
