#pragma once

#include "engine/WindowsEmbedding.h"

// What the application's entry routine asks of the push core at start: "initializeCore", then,
// unless the core already lists the default app, "initializeApp" with the build's options.
// Each answer is noted in the log; `done` runs once the start-up has its last answer.
void StartPushCore(ZentuViewController *controller, void (*done)(ZentuViewController *controller));
