/*
 * Runs the two bottom sheets around a report's PDF: one follows the work while the PDF is made,
 * the other offers preview or sharing once it is written. The first shares a PdfJob with the code
 * making the PDF, reads its counts on a timer and cancels it when closed early. The result a sheet
 * closes with carries the decision: "finished" leaves the job alone, while "preview" and "share"
 * pick what happens next. Progress ties a job and its sheet to their owner's lifetime, with
 * start() before the work and end() after it.
 */
#include "ReportPdfSheet.h"

#include "documents/DocumentSharing.h"
#include "documents/PdfJob.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "widgets/ActionRunner.h"
#include "widgets/BottomSheet.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/IconButton.h"
#include "widgets/Navigator.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/UiParts.h"
#include "theme/AppStyle.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ReportPdfSheet {

namespace {

// The result that tells an ordinary end from a cancel: follow() cancels the job on whatever other
// result its sheet closes with, including none.
const QString kFinished = QStringLiteral("finished");

// Both sheets open low on the screen: a few rows under the report, which stays in view.
BottomSheet *openLow(QWidget *screen, QWidget *sheet)
{
    BottomSheet::Options options;
    options.initial = 0.3;
    options.minimum = 0.2;
    BottomSheet::open(screen, sheet, options);
    return BottomSheet::of(sheet);
}

} // namespace

bool offer(ActionRunner *runner, const QString &sheetName, const ReportPdf &pdf, std::function<void()> onClosed)
{
    // Checked before the sheet's content is created, so nothing has been allocated when there is
    // no screen to show it on.
    QWidget *screen = runner->screen();
    if (!screen)
        return false;
    auto *sheet = new QWidget;
    sheet->setObjectName(sheetName);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(16, 8, 16, 16);
    const auto entry = [&](const QString &name, const QString &text, const QString &choice) {
        auto *button = new QPushButton(text, sheet);
        button->setObjectName(name);
        button->setMinimumHeight(48);
        AppStyle::mark(button, AppStyle::ReportSheetEntry);
        // Copies `sheet` and `choice`, since the click comes long after offer() has returned and
        // its locals are gone.
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, choice] { BottomSheet::close(sheet, choice); });
        layout->addWidget(button);
    };
    entry(QStringLiteral("previewPdfButton"), QStringLiteral("👁  Preview PDF"), QStringLiteral("preview"));
    entry(QStringLiteral("sharePdfButton"), QStringLiteral("⇪  Share PDF"), QStringLiteral("share"));
    layout->addStretch();
    BottomSheet *shown = openLow(screen, sheet);
    if (!shown)
        return false;
    // The screen hears the choice only while it is open.
    QObject::connect(shown, &BottomSheet::finished, screen, [runner, pdf, onClosed](const QVariant &choice) {
        // Runs for a dismissed sheet too, which then matches neither choice below and does nothing
        // more.
        if (onClosed)
            onClosed();
        if (choice.toString() == QLatin1String("preview")) {
            // Passes no invoice id and no status, so the preview of a report offers no payment.
            Navigator::push(new InvoicePreviewScreen(pdf.bytes, pdf.fileName, pdf.documentNumber, std::nullopt,
                                                     std::nullopt, pdf.title));
        } else if (choice.toString() == QLatin1String("share")) {
            runner->run([paths = QStringList{pdf.filePath}]() -> QCoro::Task<QString> {
                co_await DocumentSharing::shareFiles(paths);
                co_return QString();
            });
        }
    });
    return true;
}

QWidget *follow(QWidget *screen, const QString &sheetName, std::shared_ptr<PdfJob> job)
{
    if (!screen)
        return nullptr;
    auto *sheet = new QWidget;
    sheet->setObjectName(sheetName);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(UiParts::text(QStringLiteral("Making the PDF"), sheet, 12, true));
    auto *bar = new QProgressBar(sheet);
    bar->setObjectName(QStringLiteral("exportProgress"));
    // An empty range makes the bar show a busy animation; the timer below gives it a real range
    // once the row total is known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    layout->addWidget(bar);
    QLabel *status = UiParts::muted(QStringLiteral("Reading the report…"), sheet);
    status->setObjectName(QStringLiteral("exportProgressText"));
    layout->addWidget(status);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    cancel->setObjectName(QStringLiteral("cancelExportButton"));
    AppStyle::mark(cancel, AppStyle::OutlinedButton);
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { BottomSheet::close(sheet); });
    layout->addWidget(cancel, 0, Qt::AlignRight);
    layout->addStretch();
    // The worker only counts; the window's thread reads the count a few times a second.
    auto *poll = new QTimer(sheet);
    // The timer is a child of the sheet and stops with it, and the captured pointer keeps the job
    // alive for as long as it is polled. Until the total is above zero the bar stays busy and the
    // first text stays. With 300 of 1200 rows done the line reads "Laying out row 300 of 1,200".
    QObject::connect(poll, &QTimer::timeout, sheet, [bar, status, job] {
        const int total = job->total();
        if (total <= 0)
            return;
        const int done = job->done();
        bar->setRange(0, total);
        bar->setValue(done);
        const QLocale english(QLocale::English);
        status->setText(QStringLiteral("Laying out row %1 of %2").arg(english.toString(done), english.toString(total)));
    });
    poll->start(50);
    BottomSheet *shown = openLow(screen, sheet);
    if (!shown)
        return nullptr;
    // Has no receiver object, unlike the connection in offer(), so cancelling the job does not
    // depend on the screen still being there.
    QObject::connect(shown, &BottomSheet::finished, [job](const QVariant &result) {
        if (result.toString() != kFinished)
            job->cancel();
    });
    return sheet;
}

void endFollowing(QWidget *sheet)
{
    if (sheet)
        BottomSheet::close(sheet, kFinished);
}

Progress::~Progress()
{
    // Cancelled here by hand, because closing the sheet as finished on the next step tells its
    // handler to leave the job alone. After end() both members are null and nothing happens.
    if (m_job)
        m_job->cancel();
    endFollowing(m_sheet);
}

std::shared_ptr<PdfJob> Progress::start(QWidget *screen, const QString &sheetName)
{
    m_job = std::make_shared<PdfJob>();
    // The sheet may be null when none could be opened; the job is returned all the same and the
    // work can go on unfollowed. Call end() before starting again, as both members are overwritten
    // here.
    m_sheet = follow(screen, sheetName, m_job);
    return m_job;
}

void Progress::end()
{
    endFollowing(m_sheet);
    m_sheet = nullptr;
    // Lets go of this object's share only and cancels nothing; the job lives on while others hold
    // it.
    m_job.reset();
}

// Button and spinner belong to the bar, and the caller gets plain pointers to switch between them.
// The bar must already have a layout.
ExportControls addExportAction(ScreenTopBar *bar, std::function<void()> onPressed)
{
    auto *button = new QPushButton(QStringLiteral("PDF"), bar);
    button->setObjectName(QStringLiteral("exportPdfButton"));
    button->setToolTip(QStringLiteral("Export PDF"));
    button->setFixedSize(48, 40);
    IconButton::mark(button);
    AppStyle::mark(button, AppStyle::ReportExportButton);
    QObject::connect(button, &QPushButton::clicked, bar, std::move(onPressed));
    bar->layout()->addWidget(button);
    auto *busy = new CircularProgressIndicator(bar, 2);
    busy->setDiameter(18);
    busy->setObjectName(QStringLiteral("exportBusy"));
    busy->hide();
    bar->layout()->addWidget(busy);
    return {button, busy};
}

} // namespace ReportPdfSheet
