#include "PdfJob.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace {
// What the worker hands back: the bytes or why there are none.
struct Outcome {
    QByteArray bytes;
    std::exception_ptr failure;
};
} // namespace

QCoro::Task<QByteArray> PdfJob::layOutOffThread(std::shared_ptr<PdfJob> job, std::function<QByteArray(PdfJob &)> layOut)
{
    if (job->isCancelled())
        co_return QByteArray();
    // The failure travels as it was thrown (the pool would wrap it in an exception of its own).
    QFuture<Outcome> laying = QtConcurrent::run([job, layOut = std::move(layOut)]() {
        Outcome outcome;
        try {
            outcome.bytes = layOut(*job);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    auto finishing = qCoro(laying).waitForFinished();
    const Outcome outcome = co_await std::move(finishing);
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    if (job->isCancelled())
        co_return QByteArray();
    co_return outcome.bytes;
}
