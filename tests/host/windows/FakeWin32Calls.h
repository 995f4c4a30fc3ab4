/*
 * Routes a table of Win32 calls to lambdas that note their arguments in one shared state object
 * and return preset answers. Creating the scope object first empties that state, then installs the
 * table. A test reaches the same object through the scope's operators, to set answers before the
 * code runs and to read the records after it.
 */
#pragma once

#include "StandIn.h"
#include "Win32Calls.h"
#include "Win32Window.h"

#include <optional>
#include <string>
#include <vector>

// Replaceable Win32 calls that note what they were asked and answer what a case sets.
struct FakeWin32 {
    struct FrameCall {
        HWND window;
        DWORD attribute;
        DWORD size;
        BOOL value;
    };
    // A COM call with what had happened by then.
    struct ComCall {
        std::string name;
        LPVOID reserved;
        DWORD model;
        int engineStarts;
        bool hostWindowOpen;
    };

    // Console
    BOOL attachAnswer = FALSE;
    BOOL debuggerPresent = FALSE;
    std::vector<DWORD> attachCalls;
    int allocCalls = 0;
    // COM
    std::vector<ComCall> comCalls;
    // Theme
    std::optional<DWORD> themeValue;
    std::vector<std::wstring> themeReads; // "key|value|flags"
    std::vector<FrameCall> frameCalls;
    std::vector<HWND> nonClientScaling;

    // The lambdas below capture nothing, so this one static object is how they and the test meet.
    static FakeWin32 &state()
    {
        static FakeWin32 fake;
        return fake;
    }

    static Win32Calls calls()
    {
        // Entries not assigned below keep what `real()` gave them.
        Win32Calls calls = Win32Calls::real();
        calls.attachConsole = [](DWORD process) -> BOOL {
            state().attachCalls.push_back(process);
            return state().attachAnswer;
        };
        calls.isDebuggerPresent = []() -> BOOL { return state().debuggerPresent; };
        calls.allocConsole = []() -> BOOL {
            ++state().allocCalls;
            return FALSE;
        };
        calls.coInitializeEx = [](LPVOID reserved, DWORD model) -> HRESULT {
            // Engine starts and the host window are sampled at the moment of the call, so a test
            // can check order: `engineStarts` 0 here means no engine had started since the last
            // reset.
            state().comCalls.push_back({"CoInitializeEx", reserved, model, standin_engine_starts(), hostWindowOpen()});
            return S_OK;
        };
        calls.coUninitialize = []() {
            state().comCalls.push_back({"CoUninitialize", nullptr, 0, standin_engine_starts(), hostWindowOpen()});
        };
        calls.regGetValueW = [](HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD, PVOID data,
                                LPDWORD size) -> LSTATUS {
            // Flags are written in decimal: 0x10 ends the entry with "|16".
            state().themeReads.push_back(std::wstring(key == HKEY_CURRENT_USER ? L"HKCU\\" : L"?\\") + subKey + L"|" +
                                         value + L"|" + std::to_wstring(flags));
            if (!state().themeValue)
                return ERROR_FILE_NOT_FOUND;
            if (!data || !size || *size < sizeof(DWORD))
                return ERROR_MORE_DATA;
            *static_cast<DWORD *>(data) = *state().themeValue;
            *size = sizeof(DWORD);
            return ERROR_SUCCESS;
        };
        calls.dwmSetWindowAttribute = [](HWND window, DWORD attribute, LPCVOID data, DWORD size) -> HRESULT {
            // The data is read only when its size is that of a BOOL; any other size is noted as
            // -1.
            const BOOL value = size == sizeof(BOOL) ? *static_cast<const BOOL *>(data) : -1;
            state().frameCalls.push_back({window, attribute, size, value});
            return S_OK;
        };
        calls.enableNonClientDpiScaling = [](HWND window) { state().nonClientScaling.push_back(window); };
        return calls;
    }

    static bool hostWindowOpen() { return FindWindowW(Win32Window::ClassName(), nullptr) != nullptr; }
};

// A case's fake calls, fresh for the case and put back afterwards.
class FakeWin32Scope {
public:
    // The comma operator empties the state before the table is built and handed to `m_scope`.
    FakeWin32Scope() : m_scope((FakeWin32::state() = FakeWin32(), FakeWin32::calls())) {}
    FakeWin32 &operator*() { return FakeWin32::state(); }
    FakeWin32 *operator->() { return &FakeWin32::state(); }

private:
    ScopedWin32Calls m_scope;
};
