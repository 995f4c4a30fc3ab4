/*
 * Lets a test wait for a condition while its thread's window messages keep being dispatched.
 */
#pragma once

#include <functional>
#include <windows.h>

// Runs this thread's messages until `done` holds; false when `timeoutMs` passed first.
inline bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs = 5000)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        // Sleeps until new input or the deadline, so `done` is checked again after each wake
        // without a busy loop.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    }
}
