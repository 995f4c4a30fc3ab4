#include "FakeWin32Calls.h"
#include "StandIn.h"
#include "Startup.h"

#include <objbase.h>

#include <gtest/gtest.h>

namespace {

// Ends a message loop that outlives its time, so a loop that never ends fails the case
// instead of hanging it.
class LoopDeadline {
public:
    // Without a window SetTimer ignores the 0 and answers a new id, which KillTimer needs. The
    // callback runs only while this thread dispatches messages.
    explicit LoopDeadline(UINT ms) : m_timer(SetTimer(nullptr, 0, ms, &LoopDeadline::expire)) { passed() = false; }
    ~LoopDeadline() { KillTimer(nullptr, m_timer); }
    // Static because the timer callback gets no pointer to the object; the constructor clears it
    // for the next case.
    static bool &passed()
    {
        static bool value = false;
        return value;
    }

private:
    static void CALLBACK expire(HWND, UINT, UINT_PTR, DWORD)
    {
        passed() = true;
        // 99 differs from the 0 and 1 that the cases expect of RunZentu.
        PostQuitMessage(99);
    }
    UINT_PTR m_timer;
};

class HostStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin_engine_reset();
        // The stand-in engine closes the window after its first frame, as a user would.
        SetEnvironmentVariableW(L"ZENTU_STANDIN_CLOSE_AFTER_FRAME", L"1");
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"ZENTU_STANDIN_CLOSE_AFTER_FRAME", nullptr);
        standin_engine_reset();
    }

    FakeWin32Scope fake;
};

TEST_F(HostStartup, InitialisesComSingleThreadedBeforeTheEngineAndUninitialisesItAfterTheLoop)
{
    LoopDeadline deadline(10000);
    EXPECT_EQ(RunZentu(), 0);
    EXPECT_FALSE(LoopDeadline::passed()) << "the message loop did not end when the window closed";
    EXPECT_EQ(standin_engine_frames(), 1);

    ASSERT_EQ(fake->comCalls.size(), 2u);
    const FakeWin32::ComCall &init = fake->comCalls[0];
    EXPECT_EQ(init.name, "CoInitializeEx");
    EXPECT_EQ(init.reserved, nullptr);
    EXPECT_EQ(init.model, static_cast<DWORD>(COINIT_APARTMENTTHREADED));
    EXPECT_EQ(init.engineStarts, 0) << "COM came after the engine started";
    const FakeWin32::ComCall &uninit = fake->comCalls[1];
    EXPECT_EQ(uninit.name, "CoUninitialize");
    EXPECT_EQ(uninit.engineStarts, 1);
    EXPECT_FALSE(uninit.hostWindowOpen) << "COM was uninitialised before the loop ended";
}

TEST_F(HostStartup, LeavesComAsItIsWhenTheEngineCannotStart)
{
    standin_engine_fail(StandInNoView);
    LoopDeadline deadline(10000);
    EXPECT_EQ(RunZentu(), 1);
    EXPECT_FALSE(LoopDeadline::passed()) << "a message loop ran";
    // One call in all: after a failed engine start no CoUninitialize is expected.
    ASSERT_EQ(fake->comCalls.size(), 1u);
    EXPECT_EQ(fake->comCalls[0].name, "CoInitializeEx");
}

} // namespace
