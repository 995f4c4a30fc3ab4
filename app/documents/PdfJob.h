#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <atomic>
#include <functional>
#include <memory>

// A document laid out on a worker thread while the window goes on: the layout counts the rows
// it has drawn here and stops between two rows once the job is cancelled. The screen that
// follows the job and the worker share it; every member is safe from either thread.
class PdfJob {
public:
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    // Rows drawn so far of `total()` (0 of 0 until the layout starts drawing rows).
    int done() const { return m_done; }
    int total() const { return m_total; }

    // For the layout: `done` of `total` rows drawn; answers whether to go on.
    bool step(int done, int total)
    {
        m_total = total;
        m_done = done;
        return !m_cancelled;
    }

    // Runs `layOut` on Qt's thread pool and waits for it without holding up the window's thread.
    // Answers the PDF, or nothing (an empty array) when the job was cancelled first or meanwhile;
    // what `layOut` throws is thrown here. `layOut` must own everything it reads.
    static QCoro::Task<QByteArray> layOutOffThread(std::shared_ptr<PdfJob> job, std::function<QByteArray(PdfJob &)> layOut);

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_done{0};
    std::atomic<int> m_total{0};
};
