#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class ActionRunner;
class PdfJob;
class QPushButton;
class QWidget;
class ScreenTopBar;

// A report's PDF, made and written, as its sheet offers it.
struct ReportPdf {
    QByteArray bytes;
    QString fileName;
    QString filePath;
    QString documentNumber; // what the preview names it by
    QString title;          // the preview's title ("Stock Report", "Sales Report")
};

// After a report's PDF is made: a bottom sheet ("<sheetName>") with "Preview PDF"
// ("previewPdfButton"), which opens the common preview page, and "Share PDF" ("sharePdfButton"),
// which hands the written file to the sharing plugin on `runner` (its failure said there).
namespace ReportPdfSheet {

// Opens the sheet over the runner's screen; `onClosed` runs once it closes, before the choice
// is acted on and only while the screen is open. Answers false when no sheet could be opened
// (`onClosed` does not run then).
bool offer(ActionRunner *runner, const QString &sheetName, const ReportPdf &pdf, std::function<void()> onClosed);

// While a report's PDF is made: a bottom sheet ("<sheetName>") over `screen` with a progress bar
// ("exportProgress"), busy while the report is read and then following `job`'s rows, a line
// saying how far it got ("exportProgressText") and "Cancel" ("cancelExportButton"). Cancel, or
// dismissing the sheet, cancels the job. Answers the sheet's content, which the screen closes
// with endFollowing() once the work ended (null when no sheet could be opened).
QWidget *follow(QWidget *screen, const QString &sheetName, std::shared_ptr<PdfJob> job);
// Closes a sheet follow() opened, leaving its job alone; nothing when it is already closed.
void endFollowing(QWidget *sheet);

// A screen's report PDF in the making: its job and the sheet following it. The screen going
// cancels the job and closes the sheet.
class Progress {
public:
    Progress() = default;
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    ~Progress();

    // A new job, followed by a sheet named `sheetName` on `screen`.
    std::shared_ptr<PdfJob> start(QWidget *screen, const QString &sheetName);
    // Closes the sheet and lets the job go, once the work has ended.
    void end();

private:
    std::shared_ptr<PdfJob> m_job;
    QPointer<QWidget> m_sheet;
};

// The title bar's "PDF" action ("exportPdfButton") and beside it a small busy spinner
// ("exportBusy", hidden) for while the PDF is being made.
struct ExportControls {
    QPushButton *button;
    QWidget *busy;
};
ExportControls addExportAction(ScreenTopBar *bar, std::function<void()> onPressed);

} // namespace ReportPdfSheet
