// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Starts a program as Explorer starts a GUI program: with no standard handles at all (null
// input, output and error, no console), waits for it to end and ends with its exit code.
//   launch.exe PROGRAM [ARGUMENTS...]
// Wine's own start with ">&-" is no such case: it gives a handle whose writes fail.
#include <windows.h>

#include <string>

namespace {

// The command line after the launcher's own name, as the system gave it.
const wchar_t *restOfCommandLine()
{
    const wchar_t *p = GetCommandLineW();
    const bool quoted = *p == L'"';
    if (quoted)
        ++p;
    while (*p && (quoted ? *p != L'"' : *p != L' ' && *p != L'\t'))
        ++p;
    if (quoted && *p)
        ++p;
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

} // namespace

int main()
{
    std::wstring commandLine(restOfCommandLine());
    if (commandLine.empty())
        return 2;

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = nullptr;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, DETACHED_PROCESS,
            nullptr, nullptr, &startup, &process))
        return 3;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 4;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}
