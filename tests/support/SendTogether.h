#pragma once

#include "TestHttp.h"

#include <QString>
#include <QThread>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

// A fresh attempt id, as the application names a call.
inline QString newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// `send` from `times` threads started together; the replies, in thread order.
inline std::vector<TestReply> sendTogether(int times, const std::function<TestReply()> &send)
{
    std::vector<TestReply> replies(times);
    std::vector<std::unique_ptr<QThread>> sending;
    for (int t = 0; t < times; ++t)
        sending.emplace_back(QThread::create([&, t] { replies[t] = send(); }));
    for (auto &thread : sending)
        thread->start();
    for (auto &thread : sending)
        thread->wait();
    return replies;
}
