#pragma once

#include <cstdio>
#include <string>
#include <windows.h>

// Appends lines to the file named by ZENTU_STANDIN_LOG, so a test that runs Zentu.exe reads
// what the stand-ins saw.
namespace StandInLog {

inline bool enabled()
{
    return GetEnvironmentVariableW(L"ZENTU_STANDIN_LOG", nullptr, 0) > 0;
}

inline void line(const std::string &text)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ZENTU_STANDIN_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    if (FILE *file = _wfopen(path, L"ab")) {
        std::fputs((text + "\n").c_str(), file);
        std::fclose(file);
    }
}

inline std::string environment(const char *name)
{
    char value[256];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

} // namespace StandInLog
