#include "Console.h"
#include "FakeWin32Calls.h"

#include <gtest/gtest.h>

namespace {

// Started from a command prompt the host writes there; from the desktop it has no console,
// unless a debugger runs it.
TEST(HostConsole, AttachesToTheParentsConsoleElseOpensOneOnlyUnderADebugger)
{
    const struct {
        BOOL attached;
        BOOL debugger;
        int consolesOpened;
    } cases[] = {
        {TRUE, FALSE, 0},
        {TRUE, TRUE, 0},
        {FALSE, FALSE, 0},
        {FALSE, TRUE, 1},
    };
    for (const auto &c : cases) {
        FakeWin32Scope fake;
        fake->attachAnswer = c.attached;
        fake->debuggerPresent = c.debugger;
        AttachOrOpenConsole();
        ASSERT_EQ(fake->attachCalls.size(), 1u);
        EXPECT_EQ(fake->attachCalls[0], ATTACH_PARENT_PROCESS);
        EXPECT_EQ(fake->allocCalls, c.consolesOpened) << "attached " << c.attached << " debugger " << c.debugger;
    }
}

} // namespace
