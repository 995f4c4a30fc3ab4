/*
 * Spreads sockets over a set of threads fixed at construction, each with its own outbox. send()
 * appends a frame to the outbox of the socket's thread, and drain(), run by that thread's event
 * loop, writes the gathered frames out. The mutex guards the frame list alone.
 */
#include "SocketThreads.h"

#include <QMutexLocker>
#include <QWebSocket>

SocketThreads::SocketThreads(int count)
{
    // At least one thread is made, since next() takes a remainder by their number.
    for (int i = 0; i < qMax(1, count); ++i) {
        auto outbox = std::make_unique<Outbox>();
        outbox->thread = std::make_unique<QThread>();
        outbox->thread->setObjectName(QStringLiteral("realtime-io-%1").arg(i));
        outbox->drainer = std::make_unique<QObject>();
        outbox->drainer->moveToThread(outbox->thread.get());
        outbox->thread->start();
        m_outboxes.push_back(std::move(outbox));
    }
}

SocketThreads::~SocketThreads()
{
    // All threads are told to quit before the first wait, so they wind down side by side.
    for (const std::unique_ptr<Outbox> &outbox : m_outboxes)
        outbox->thread->quit();
    for (const std::unique_ptr<Outbox> &outbox : m_outboxes)
        outbox->thread->wait();
}

int SocketThreads::next()
{
    const int index = int(m_next);
    m_next = (m_next + 1) % m_outboxes.size();
    return index;
}

QThread *SocketThreads::thread(int index) const
{
    return m_outboxes.at(size_t(index))->thread.get();
}

void SocketThreads::send(int index, QWebSocket *socket, QByteArray frame, bool binary)
{
    Outbox &outbox = *m_outboxes.at(size_t(index));
    bool first;
    {
        QMutexLocker lock(&outbox.mutex);
        // Read under the same lock as the append: otherwise a drain in between could empty the
        // list and leave this frame with no hand-over posted.
        first = outbox.frames.empty();
        outbox.frames.push_back({socket, std::move(frame), binary});
    }
    // One hand-over waits whenever frames do: posted now, it runs before anything posted to
    // these sockets after this frame.
    if (first)
        QMetaObject::invokeMethod(outbox.drainer.get(), [&outbox] { drain(outbox); }, Qt::QueuedConnection);
}

void SocketThreads::drain(Outbox &outbox)
{
    std::vector<Frame> frames;
    {
        QMutexLocker lock(&outbox.mutex);
        // The swap empties the list, so the next send() posts a new hand-over, and senders are not
        // held up while the sockets write.
        frames.swap(outbox.frames);
    }
    for (const Frame &frame : frames) {
        if (frame.binary)
            frame.socket->sendBinaryMessage(frame.bytes);
        else
            frame.socket->sendTextMessage(QString::fromUtf8(frame.bytes));
    }
}
