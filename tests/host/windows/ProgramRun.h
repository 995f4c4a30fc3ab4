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

// `environment` holds NAME=value pairs added to this process's own for the run.
inline ProgramRun runProgram(const std::wstring &program, const std::wstring &argumentsTail,
                             const std::vector<std::pair<std::wstring, std::wstring>> &environment = {},
                             DWORD timeoutMs = 20000)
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
    // Wine now and then fails to start a process right after the previous one ended: a few
    // tries, a moment apart. The error is read at once, before other calls overwrite it.
    BOOL started = FALSE;
    DWORD startError = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(300);
        started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 folderOf(program).c_str(), &startup, &process);
        if (!started)
            startError = GetLastError();
    }
    for (const auto &[name, value] : environment)
        SetEnvironmentVariableW(name.c_str(), nullptr);
    SetEnvironmentVariableW(L"ZENTU_STANDIN_LOG", nullptr);
    if (!started) {
        run.log = "could not start, error " + std::to_string(startError);
        return run;
    }
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.exitCode = code;
    } else {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (FILE *file = _wfopen(logPath.c_str(), L"rb")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            run.log.append(buffer, read);
        std::fclose(file);
    }
    return run;
}
