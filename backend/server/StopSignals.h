#pragma once

#include <functional>

// SIGTERM and SIGINT (a service manager's stop, Ctrl+C) run `stop` on the event loop's thread
// instead of ending the process in the middle of whatever it did; `stop` ends the process.
namespace StopSignals {
void install(std::function<void()> stop);
}
