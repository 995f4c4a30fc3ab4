#pragma once

#include <QCoroTask>

class EngineContext;

// The start-up sequence the entry routine runs, each step awaited before the next.
class App {
public:
    static QCoro::Task<void> start(EngineContext &context);
};
