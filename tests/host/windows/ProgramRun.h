#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

// Runs a program the way a user's shortcut or prompt does and reads what the stand-ins logged.
struct ProgramRun {
    std::optional<DWORD> exitCode; // nullopt: still running when the time was up (then ended)
    std::string log;
    std::string output; // standard output and error, where the run captured them

    bool hasLine(const std::string &line) const { return ("\n" + log).find("\n" + line + "\n") != std::string::npos; }
};

inline std::wstring folderOf(const std::wstring &path)
{
    return path.substr(0, path.find_last_of(L"\\/"));
}

inline std::wstring thisFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return folderOf(path);
}

inline std::wstring tempFolder(const std::wstring &name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + name + L"-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Runs the started process to its end as its debugger does: every debug event is passed on,
// exceptions to the process's own handling. False when the time was up first.
inline bool debugUntilExit(const PROCESS_INFORMATION &process, DWORD timeoutMs, DWORD &exitCode)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        DEBUG_EVENT event{};
        if (now >= deadline || !WaitForDebugEvent(&event, static_cast<DWORD>(deadline - now)))
            return false;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        default:
            break;
        }
        const bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT && event.dwProcessId == process.dwProcessId;
        if (exited)
            exitCode = event.u.ExitProcess.dwExitCode;
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (exited)
            return true;
    }
}

inline std::string readFile(const std::wstring &path)
{
    std::string text;
    if (FILE *file = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, read);
        std::fclose(file);
    }
    return text;
}

// `environment` holds NAME=value pairs added to this process's own for the run. Under a
// debugger the program runs as from the desktop (no console to attach to) with this process
// as its debugger, its standard output and error captured in a file (as a debugger of an IDE
// does).
inline ProgramRun runProgram(const std::wstring &program, const std::wstring &argumentsTail,
                             const std::vector<std::pair<std::wstring, std::wstring>> &environment = {},
                             DWORD timeoutMs = 20000, bool underDebugger = false)
{
    ProgramRun run;
    const std::wstring logPath = tempFolder(L"zentu-host-test") + L"\\standin.log";
    DeleteFileW(logPath.c_str());
    SetEnvironmentVariableW(L"ZENTU_STANDIN_LOG", logPath.c_str());
    for (const auto &[name, value] : environment)
        SetEnvironmentVariableW(name.c_str(), value.c_str());

    std::wstring commandLine = L"\"" + program + L"\"" + (argumentsTail.empty() ? L"" : L" " + argumentsTail);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    DWORD flags = 0;
    const std::wstring outputPath = tempFolder(L"zentu-host-test") + L"\\output.txt";
    HANDLE output = INVALID_HANDLE_VALUE;
    if (underDebugger) {
        flags = DEBUG_ONLY_THIS_PROCESS | DETACHED_PROCESS;
        SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
        output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             CREATE_ALWAYS, 0, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    // Wine now and then fails to start a process right after the previous one ended: a few
    // tries, a moment apart. The error is read at once, before other calls overwrite it.
    BOOL started = FALSE;
    DWORD startError = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(300);
        started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, underDebugger, flags,
                                 nullptr, folderOf(program).c_str(), &startup, &process);
        if (!started)
            startError = GetLastError();
    }
    for (const auto &[name, value] : environment)
        SetEnvironmentVariableW(name.c_str(), nullptr);
    SetEnvironmentVariableW(L"ZENTU_STANDIN_LOG", nullptr);
    if (output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
    if (!started) {
        run.log = "could not start, error " + std::to_string(startError);
        return run;
    }
    DWORD code = 0;
    const bool ended = underDebugger ? debugUntilExit(process, timeoutMs, code)
                                     : WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0 &&
                                           GetExitCodeProcess(process.hProcess, &code);
    if (ended) {
        run.exitCode = code;
    } else {
        TerminateProcess(process.hProcess, 99);
        if (underDebugger)
            DebugActiveProcessStop(process.dwProcessId);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.log = readFile(logPath);
    if (underDebugger)
        run.output = readFile(outputPath);
    return run;
}
