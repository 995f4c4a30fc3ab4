// Time to build and write a 100-line invoice PDF (layout, save and a flushed write), over
// several runs after a warm-up: min, median and max, with the page count and size.
//   bench/run-documents.sh [runs] [lines]
#include "documents/DocumentFiles.h"
#include "documents/InvoicePdfService.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {
QList<InvoiceLine> linesOf(int count)
{
    QList<InvoiceLine> lines;
    for (int i = 1; i <= count; ++i) {
        InvoiceLine line;
        line.itemNameSnapshot = QStringLiteral("Item %1 with a longer descriptive name").arg(i);
        line.skuSnapshot = QStringLiteral("SKU-%1").arg(i, 5, 10, QLatin1Char('0'));
        line.hsnCodeSnapshot = QStringLiteral("1006");
        line.unitOfMeasureSnapshot = QStringLiteral("Kg");
        line.quantity = i % 7 + 1;
        line.lineTotal = 118.0 * line.quantity;
        line.taxCategorySnapshot = QStringLiteral("gst");
        line.taxLabelSnapshot = i % 2 ? QStringLiteral("GST 18%") : QStringLiteral("GST 5%");
        line.taxTotalRateSnapshot = i % 2 ? 18 : 5;
        line.cgstRateSnapshot = line.sgstRateSnapshot = line.taxTotalRateSnapshot / 2;
        line.igstRateSnapshot = line.taxTotalRateSnapshot;
        lines.append(line);
    }
    return lines;
}

QCoro::Task<void> run(int runs, int lineCount)
{
    QTextStream out(stdout);
    BusinessProfile profile;
    profile.businessName = QStringLiteral("Bench Traders");
    profile.state = QStringLiteral("Maharashtra");
    profile.taxSystemEnabled = true;
    profile.termsAndConditions = QStringLiteral("Goods once sold are not taken back.");
    Invoice invoice;
    invoice.id = 1;
    invoice.invoiceNumber = QStringLiteral("TAX/24-25/0001");
    invoice.createdAt = QStringLiteral("2025-03-31T08:00:00Z");
    invoice.customerState = QStringLiteral("Maharashtra");
    const QList<InvoiceLine> lines = linesOf(lineCount);

    // Outside the clock, so that what is set up on first use does not count in the first timed
    // run.
    InvoicePdfResult result = co_await InvoicePdfService::generateInvoicePdf(profile, invoice, lines); // warm-up
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Awaited inside the loop, so one document is finished before the next begins and the runs
        // never overlap.
        result = co_await InvoicePdfService::generateInvoicePdf(profile, invoice, lines);
        times.append(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // first() and last() need at least one run, which main() ensures. With an even count the
    // median is the upper of the middle two: for 20 runs, index 10, the eleventh fastest.
    out << "invoice PDF, " << lineCount << " lines, " << runs << " runs: min " << QString::number(times.first(), 'f', 1)
        << " ms, median " << QString::number(times[times.size() / 2], 'f', 1) << " ms, max "
        << QString::number(times.last(), 'f', 1) << " ms; " << result.bytes.size() / 1024 << " KB\n";
    out.flush();
}
} // namespace

int main(int argc, char **argv)
{
    // Has to come before QGuiApplication, which picks its platform plugin on construction. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // atoi gives 0 for text that is not a number, so such an argument ends up as 1; the default
    // applies only when it is absent.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int lineCount = argc > 2 ? std::max(1, atoi(argv[2])) : 100;
    QTemporaryDir folder;
    // Set before the first document is built, and `folder` outlives the event loop, so the
    // directory is there for the whole run and removed at exit.
    DocumentFiles::setDocumentsFolderForTesting(folder.path());
    auto task = run(runs, lineCount);
    // Queued: a task that never suspends finishes before exec(), and a quit before exec() is lost.
    QCoro::connect(std::move(task), &application,
                   [&] { QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection); });
    return application.exec();
}
