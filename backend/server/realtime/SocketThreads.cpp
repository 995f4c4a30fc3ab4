#include "SocketThreads.h"

SocketThreads::SocketThreads(int count)
{
    for (int i = 0; i < qMax(1, count); ++i) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("realtime-io-%1").arg(i));
        thread->start();
        m_threads.push_back(std::move(thread));
    }
}

SocketThreads::~SocketThreads()
{
    for (const std::unique_ptr<QThread> &thread : m_threads)
        thread->quit();
    for (const std::unique_ptr<QThread> &thread : m_threads)
        thread->wait();
}

QThread *SocketThreads::next()
{
    QThread *thread = m_threads[m_next].get();
    m_next = (m_next + 1) % m_threads.size();
    return thread;
}
