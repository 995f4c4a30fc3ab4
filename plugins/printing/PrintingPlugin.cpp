/*
 * Takes a PDF from a channel call, checks it once, and then either passes it to the sharing plugin
 * or prints it. Printing goes through the dialog, which configures the printer object, and then
 * splits: a PDF file target receives the original bytes, while any other target gets pages
 * rendered as images. The printing helpers report failure as a text, empty on success, and the
 * handler turns that text into the channel's error.
 */
#include "PrintingPlugin.h"

#include "SharingPlugin.h"
#include "engine/EngineView.h"
#include "engine/MethodChannel.h"
#include "engine/PluginRegistrar.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>

namespace {
PrintingPlugin::Dialog &dialogOverride()
{
    static PrintingPlugin::Dialog dialog;
    return dialog;
}

bool showDialog(QWidget *parent, QPrinter &printer)
{
    if (dialogOverride())
        return dialogOverride()(parent, printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

// The "name" and "bytes" of a call, or why they are not usable.
QString readDocument(const MethodCall &call, QString &name, QByteArray &bytes)
{
    // The types are compared exactly because QVariant would otherwise convert, for instance, a
    // text into bytes. The name is trimmed only for the check and passed on as it came.
    const QVariantMap arguments = call.arguments.toMap();
    const QVariant rawBytes = arguments.value(QStringLiteral("bytes"));
    const QVariant rawName = arguments.value(QStringLiteral("name"));
    if (rawBytes.typeId() != QMetaType::QByteArray || rawBytes.toByteArray().isEmpty())
        return QStringLiteral("\"bytes\" must be the PDF document");
    if (rawName.typeId() != QMetaType::QString || rawName.toString().trimmed().isEmpty())
        return QStringLiteral("\"name\" must be the document's name");
    bytes = rawBytes.toByteArray();
    name = rawName.toString();
    // Both outputs are already filled at this point, so a caller must go by the returned text, not
    // by them.
    if (!bytes.startsWith("%PDF-"))
        return QStringLiteral("\"bytes\" is not a PDF document");
    return {};
}
} // namespace

void PrintingPlugin::setDialogForTesting(Dialog dialog)
{
    dialogOverride() = std::move(dialog);
}

QString PrintingPlugin::renderToPrinter(QPrinter &printer, const QByteArray &pdf)
{
    // The PDF document reads from the buffer while rendering, so the bytes and the buffer are
    // declared before it and outlive it.
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        return QStringLiteral("The document cannot be read");
    // Counted from 0, while the printer's range counts from 1 and uses 0 for "not set".
    int first = 0;
    int last = document.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // The first page is clamped before the last, which keeps the bounds of the second clamp in
        // order. In a 10-page document, pages 3 to 20 become indexes 2 to 9, and pages 8 to 5
        // become index 7 alone.
        first = std::clamp(printer.fromPage() - 1, 0, last);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : last, first, last);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("The printer could not be started");
    // Pages are rendered at most at 300 dpi (a 1200 dpi A4 page would be half a gigabyte) and
    // scaled to the printer's page.
    const double dpi = std::min(printer.resolution(), 300);
    // Device pixels per rendered pixel: 4 on a 1200 dpi printer, 1 at 300 dpi or below.
    const double toDevice = printer.resolution() / dpi;
    for (int page = first; page <= last; ++page) {
        // The painter starts on a fresh page, so a new one is asked for only between pages; asking
        // before the first would print a blank sheet.
        if (page > first && !printer.newPage())
            return QStringLiteral("The printer refused a new page");
        // Page sizes come in points, 72 to the inch. With a 1200 dpi printer and a 9600x12000
        // viewport, a 600x600 point page is 2500x2500 at 300 dpi, is fitted into 2400x3000 as
        // 2400x2400, and is drawn as 9600x9600 with 1200 left above and below.
        const QSizeF points = document.pagePointSize(page);
        const QRectF target = painter.viewport();
        // Fitted whole and centred on the printer's page.
        const QSizeF size = QSizeF(points.width() * dpi / 72.0, points.height() * dpi / 72.0)
                                .scaled(target.size() / toDevice, Qt::KeepAspectRatio);
        const QImage image = document.render(page, size.toSize());
        // Returning here lets the painter's destructor end the job, so pages drawn earlier may
        // still come out.
        if (image.isNull())
            return QStringLiteral("Page ") + QString::number(page + 1) + QStringLiteral(" could not be rendered");
        QRectF place(QPointF(0, 0), size * toDevice);
        place.moveCenter(target.center());
        painter.drawImage(place, image);
    }
    if (!painter.end())
        return QStringLiteral("The printer did not finish");
    return {};
}

QString PrintingPlugin::printDocument(QPrinter &printer, const QByteArray &pdf)
{
    // The whole document is written on this path; a page range set in the printer plays no part.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // Saving as PDF keeps the document itself: its text, fonts and pages unchanged.
        QSaveFile file(printer.outputFileName());
        // The target is replaced only by commit(), so a failed or short write leaves an existing
        // file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
            return QStringLiteral("Could not write ") + printer.outputFileName();
        return {};
    }
    return renderToPrinter(printer, pdf);
}

void PrintingPlugin::handle(QWidget *parent, const MethodCall &call, const MethodResult &result)
{
    const bool print = call.method == QLatin1String("printPdf");
    const bool share = call.method == QLatin1String("sharePdf");
    if (!print && !share) {
        result.notImplemented();
        return;
    }
    QString name;
    QByteArray bytes;
    const QString invalid = readDocument(call, name, bytes);
    if (!invalid.isEmpty()) {
        result.error(QStringLiteral("invalid-argument"), invalid);
        return;
    }
    if (share) {
        // A failure that still names a folder sends the outcome's map along with the error;
        // otherwise a null goes with it.
        const SharingPlugin::Outcome outcome = SharingPlugin::shareBytes(bytes, name);
        if (outcome.errorCode.isEmpty())
            result.success(outcome.toMap());
        else
            result.error(outcome.errorCode, outcome.errorMessage, outcome.folder.isEmpty() ? QVariant() : outcome.toMap());
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(name);
    // Only the starting choice: it is set before the dialog, which may change it.
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (!showDialog(parent, printer)) {
        // Cancelling is an ordinary answer, not an error.
        result.success(false);
        return;
    }
    const QString failure = printDocument(printer, bytes);
    if (failure.isEmpty())
        result.success(true);
    else
        result.error(QStringLiteral("print-failed"), failure);
}

void PrintingPlugin::registerWithRegistrar(PluginRegistrar *registrar)
{
    // Guarded because the handler can outlast the view; the dialog then gets a null parent.
    QPointer<QWidget> parent = registrar->view();
    MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([parent](const MethodCall &call, MethodResult result) {
            handle(parent.data(), call, result);
        });
}
