// The sales report screen: against the real backend it shows the figures and daily bars of a
// small shop's invoices (and hides profit from a member who may not see it) and exports the PDF
// that is read back; a PDF of 20,000 invoices is made while the window answers, and Cancel or
// closing the screen stops it without leaving a file; against a stand-in backend a failed load
// offers Retry under the title bar, and an answer to an older load never replaces a newer one.
#include "AwaitTask.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentTestSupport.h"
#include "items/ItemsTestWorld.h"
#include "parties/FakePartyBackend.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/reports/SalesBarChart.h"
#include "screens/reports/SalesReportScreen.h"
#include "services/team/TeamService.h"
#include "utils/IstTime.h"
#include "widgets/DateRangePicker.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

struct Window {
    NavigatorHost host;
    Window()
    {
        host.resize(1000, 900);
        host.show();
    }
};

QString labelText(const QWidget *screen, const QString &name)
{
    auto *label = child<QLabel>(screen, name);
    return label ? label->text() : QStringLiteral("(none)");
}

// The snapshot's rows as "label=value", in order.
QStringList snapshotRows(const QWidget *screen)
{
    QStringList rows;
    auto *card = child<QWidget>(screen, "snapshotCard");
    if (!card)
        return {"(no snapshot)"};
    for (QLabel *label : card->findChildren<QLabel *>())
        if (!label->objectName().isEmpty())
            rows << label->objectName() + "=" + label->text();
    return rows;
}

const SalesBarChart *chartOf(const QWidget *screen)
{
    return screen->findChild<SalesBarChart *>(QStringLiteral("salesBarChart"));
}

// India wall time `day` at `time` as the UTC text the backend stores.
QByteArray indiaInstant(QDate day, QTime time)
{
    return IstTime::toUtcIso(QDateTime(day, time, Qt::UTC).addSecs(-IstTime::offsetSeconds)).toUtf8();
}

// A small shop's sales around today's India midnight: today's bill at 00:00 and a GST invoice
// later today, one at 23:59 yesterday, one a week ago, one just outside the 30 days, and another
// business's invoice today.
class SalesReportBooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        world = std::make_unique<ItemsTestWorld>();
        const QString other = ItemsTestWorld::createBusiness(world->owner, QStringLiteral("Other Shop"));
        today = IstTime::now().date();
        auto db = TestBackend::admin();
        const QByteArray business = world->businessId.toUtf8();
        const auto add = [&](const QByteArray &owner, const char *number, QDate day, QTime time, const char *subtotal,
                             const char *tax, const char *total, const char *profit, const char *type) {
            db->exec("INSERT INTO invoices (business_id, invoice_number, customer_name, created_at, subtotal, tax_amount,"
                     " grand_total, total_profit, payment_status, invoice_type)"
                     " VALUES ($1, $2, 'Asha', $3, $4, $5, $6, $7, 'paid', $8)",
                     {owner, number, indiaInstant(day, time), subtotal, tax, total, profit, type});
        };
        add(business, "S-1", today, QTime(0, 0), "0", "0", "500", "40", "non_gst_invoice");
        add(business, "S-2", today, QTime(11, 15), "1000", "180", "1180", "200", "gst_invoice");
        add(business, "S-3", today.addDays(-1), QTime(23, 59, 59), "250.50", "45.09", "295.59", "-300", "gst_invoice");
        add(business, "S-4", today.addDays(-7), QTime(9, 0), "1500", "270", "1770", "30", "gst_invoice");
        add(business, "S-5", today.addDays(-30), QTime(23, 59, 59), "9999", "0", "9999", "9", "gst_invoice");
        add(other.toUtf8(), "X-1", today, QTime(12, 0), "7777", "0", "7777", "7", "gst_invoice");
        db->exec("UPDATE business_profiles SET tax_system_enabled = true WHERE business_id = $1", {business});
    }
    void TearDown() override { DocumentFiles::setDocumentsFolderForTesting(std::nullopt); }

    std::unique_ptr<ItemsTestWorld> world;
    QDate today;
};

TEST_F(SalesReportBooks, ShowsTheLastThirtyIndiaDaysAndTheirFigures)
{
    Window window;
    auto *screen = new SalesReportScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    ASSERT_FALSE(screen->loadFailure()) << screen->loadFailure()->toStdString();

    EXPECT_EQ(labelText(screen, "rangeLabel"), "Last 30 Days");
    EXPECT_EQ(labelText(screen, "heroTotal"), "Rs. 3,250.50");
    EXPECT_TRUE(child<QPushButton>(screen, "last30DaysChip")->isChecked());
    EXPECT_FALSE(child<QPushButton>(screen, "todayChip")->isChecked());
    EXPECT_EQ(child<QPushButton>(screen, "customRangeChip")->text(), "Custom Range");
    // Profit -30 reads in red; the day's averages over 30 days.
    EXPECT_EQ(snapshotRows(screen),
              (QStringList{"Total Sales=Rs. 3,250.50", "GST Sales=Rs. 2,750.50", "Non-GST Sales=Rs. 500.00",
                           "Tax Collected=Rs. 495.09", "Invoices=4", "Profit=-Rs. 30.00", "Avg Daily Sales=Rs. 108.35",
                           "Avg Daily Tax=Rs. 16.50", "Avg Daily Profit=-Rs. 1.00"}));
    EXPECT_TRUE(labelText(screen, "reportNote").startsWith("This report includes GST invoices and non-GST bills."));

    // 30 bars, today last: 23:59:59 yesterday on yesterday's bar, 00:00 today on today's.
    const SalesBarChart *chart = chartOf(screen);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->points().size(), 30);
    EXPECT_EQ(chart->points().last(), (DailySalesPoint{QStringLiteral("%1/%2").arg(today.day()).arg(today.month()), 1500}));
    EXPECT_EQ(chart->points().at(28).amount, 250.50);
    EXPECT_EQ(chart->points().at(22).amount, 1500);
    EXPECT_EQ(chart->points().first().amount, 0);
    EXPECT_EQ(chart->points().first().label,
              QStringLiteral("%1/%2").arg(today.addDays(-29).day()).arg(today.addDays(-29).month()));
    // Wider than its card, the chart opens on its latest days.
    QScrollBar *across = child<QScrollArea>(screen, "salesChartArea")->horizontalScrollBar();
    WAIT_UNTIL(across->maximum() > 0 && across->value() == across->maximum(), 5000);

    // Today alone: one bar, and the bill of supply at 00:00 is today's.
    click(screen, "todayChip");
    WAIT_UNTIL(!screen->isLoading() && screen->rangeType() == SalesRangeType::today, 15000);
    EXPECT_EQ(labelText(screen, "heroTotal"), "Rs. 1,500.00");
    EXPECT_TRUE(child<QPushButton>(screen, "todayChip")->isChecked());
    ASSERT_EQ(chartOf(screen)->points().size(), 1);
    EXPECT_EQ(chartOf(screen)->points().first().label,
              QString::number(today.day()) + " " + QLocale(QLocale::English).monthName(today.month(), QLocale::ShortFormat));

    // Without the tax switch the tax rows go and the note says why.
    auto db = TestBackend::admin();
    db->exec("UPDATE business_profiles SET tax_system_enabled = false WHERE business_id = $1", {world->businessId.toUtf8()});
    click(screen, "last7DaysChip");
    WAIT_UNTIL(!screen->isLoading() && screen->rangeType() == SalesRangeType::last7Days, 15000);
    EXPECT_EQ(snapshotRows(screen),
              (QStringList{"Total Sales=Rs. 1,750.50", "Invoices=3", "Profit=-Rs. 60.00",
                           "Avg Daily Sales=Rs. 250.07", "Avg Daily Profit=-Rs. 8.57"}));
    EXPECT_EQ(labelText(screen, "reportNote"),
              "This report includes all simple invoices for the selected period. Tax is disabled for this business.");
    EXPECT_EQ(chartOf(screen)->points().size(), 7);
}

TEST_F(SalesReportBooks, AMemberWhoMayNotSeeProfitSeesHidden)
{
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world->owner, world->businessId, member, {QStringLiteral("create_invoice")}, true);
    world->signIn(member, world->businessId);
    Window window;
    auto *screen = new SalesReportScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    ASSERT_FALSE(screen->loadFailure()) << screen->loadFailure()->toStdString();
    EXPECT_EQ(labelText(screen, "Profit"), "Hidden");
    EXPECT_EQ(labelText(screen, "Avg Daily Profit"), "Hidden");
    EXPECT_EQ(labelText(screen, "Total Sales"), "Rs. 3,250.50");
    EXPECT_EQ(screen->report().profit, 0);
}

TEST_F(SalesReportBooks, ExportsThePeriodAsAPdfToPreview)
{
    QTemporaryDir documents;
    DocumentFiles::setDocumentsFolderForTesting(documents.path());
    Window window;
    auto *screen = new SalesReportScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    click(screen, "last7DaysChip");
    WAIT_UNTIL(!screen->isLoading() && screen->rangeType() == SalesRangeType::last7Days, 15000);

    click(screen, "exportPdfButton");
    WAIT_UNTIL(window.host.findChild<QWidget *>(QStringLiteral("previewPdfButton")), 30000);
    EXPECT_TRUE(screen->isExporting());
    EXPECT_FALSE(child<QWidget>(screen, "exportPdfButton")->isVisible());
    click(&window.host, "previewPdfButton");
    WAIT_UNTIL(qobject_cast<InvoicePreviewScreen *>(Navigator::top()), 15000);
    EXPECT_EQ(qobject_cast<InvoicePreviewScreen *>(Navigator::top())->title(), "Sales Report");
    WAIT_UNTIL(!screen->isExporting(), 15000);

    QFile file(documents.filePath("sales_report_Last_7_Days.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = pdfText(file.readAll());
    const QLocale english(QLocale::English);
    EXPECT_TRUE(text.contains("Period: Last 7 Days")) << text.toStdString();
    EXPECT_TRUE(text.contains("From " + english.toString(today.addDays(-6), "dd MMM yyyy") + " to "
                              + english.toString(today, "dd MMM yyyy")))
        << text.toStdString();
    // The PDF's figures are the screen's.
    for (const QString &number : {QStringLiteral("S-1"), QStringLiteral("S-2"), QStringLiteral("S-3")})
        EXPECT_TRUE(text.contains(number)) << number.toStdString();
    EXPECT_FALSE(text.contains("S-4")) << text.toStdString();
    EXPECT_TRUE(text.contains(labelText(screen, "Total Sales"))) << text.toStdString();
    Navigator::popTop();
    WAIT_UNTIL(Navigator::top() == screen, 15000);
}

// ---- a report of 20,000 invoices, made while the window goes on ------------------------------

// 20,000 invoices over the last two weeks, so the last 30 days' PDF is long to lay out.
class SalesReportBigExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        world = std::make_unique<ItemsTestWorld>();
        auto db = TestBackend::admin();
        // Without the row triggers: 20,000 realtime notices at commit would hold up other tests.
        db->exec("BEGIN");
        db->exec("SET LOCAL session_replication_role = replica");
        db->exec("INSERT INTO invoices (business_id, invoice_number, customer_name, created_at, subtotal, tax_amount,"
                 " grand_total, total_profit, payment_status, invoice_type)"
                 " SELECT $1, 'B-' || n, 'Customer ' || (n % 97), now() - n * interval '1 minute',"
                 "        100 + (n % 50), 18, 118 + (n % 50), 10, 'paid', 'gst_invoice'"
                 "   FROM generate_series(1, 20000) AS n",
                 {world->businessId.toUtf8()});
        db->exec("COMMIT");
        // As the database's own upkeep would soon: planned on stale counts, the reads of these
        // rows could run past the statement time limit on a loaded machine.
        db->exec("ANALYZE invoices");
        DocumentFiles::setDocumentsFolderForTesting(documents.path());
        screen = new SalesReportScreen;
        Navigator::push(screen);
        WAIT_UNTIL(!screen->isLoading(), 120000);
        ASSERT_FALSE(screen->loadFailure()) << screen->loadFailure()->toStdString();
    }
    void TearDown() override { DocumentFiles::setDocumentsFolderForTesting(std::nullopt); }

    QProgressBar *progress() const { return window.host.findChild<QProgressBar *>(QStringLiteral("exportProgress")); }
    // The rows are being laid out: the bar has its length and is not at its end.
    bool layingOut() const
    {
        const QProgressBar *bar = progress();
        return bar && bar->maximum() > 0 && bar->value() > 0 && bar->value() < bar->maximum();
    }
    // Where an export stands, for a case that waited in vain.
    std::string exportState() const
    {
        QStringList state;
        state << QStringLiteral("exporting %1").arg(screen->isExporting());
        if (const QWidget *button = child<QWidget>(screen, "exportPdfButton"))
            state << QStringLiteral("PDF button visible %1 enabled %2").arg(button->isVisible()).arg(button->isEnabled());
        if (const auto *text = window.host.findChild<QLabel *>(QStringLiteral("exportProgressText")))
            state << QStringLiteral("progress \"%1\"").arg(text->text());
        for (const QWidget *sheet : window.host.findChildren<QWidget *>(QStringLiteral("salesReportExportSheet")))
            state << QStringLiteral("export sheet shown %1").arg(sheet->isVisible());
        state << QStringLiteral("message \"%1\"").arg(MessageBar::currentText(screen));
        state << QStringLiteral("pool threads %1 of %2")
                     .arg(QThreadPool::globalInstance()->activeThreadCount())
                     .arg(QThreadPool::globalInstance()->maxThreadCount());
        return state.join(QStringLiteral("; ")).toStdString();
    }
    // Every file in the documents folder, written or half written, at any depth.
    QStringList files() const
    {
        QStringList found;
        for (QDirIterator it(documents.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            found << it.next();
        return found;
    }

    QTemporaryDir documents;
    std::unique_ptr<ItemsTestWorld> world;
    Window window;
    SalesReportScreen *screen = nullptr;
};

TEST_F(SalesReportBigExport, TheWindowAnswersWhileTheRowsAreLaidOut)
{
    click(screen, "exportPdfButton");
    WAIT_UNTIL(layingOut(), 60000) << "; " << exportState();
    const int seen = progress()->value();
    // The bar moves on while the window's thread goes round its loop.
    WAIT_UNTIL(!progress() || progress()->value() > seen, 60000) << "; " << exportState();
    ASSERT_TRUE(layingOut()) << "the layout ended before it was seen to advance";

    // A press on the title bar's Reload, delivered through the event queue as a person's would
    // be, is handled before the layout ends.
    auto *reload = child<QPushButton>(screen, "reloadButton");
    ASSERT_NE(reload, nullptr);
    std::optional<int> valueWhenPressed;
    QObject::connect(reload, &QPushButton::clicked, reload, [&] { valueWhenPressed = progress() ? progress()->value() : -1; });
    const QPointF centre = QRectF(reload->rect()).center();
    QCoreApplication::postEvent(reload, new QMouseEvent(QEvent::MouseButtonPress, centre, reload->mapToGlobal(centre),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(reload, new QMouseEvent(QEvent::MouseButtonRelease, centre, reload->mapToGlobal(centre),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    WAIT_UNTIL(valueWhenPressed, 60000);
    EXPECT_GT(*valueWhenPressed, 0);
    EXPECT_LT(*valueWhenPressed, 20000);

    // The layout then ends and the PDF is offered; it holds every invoice.
    WAIT_UNTIL(window.host.findChild<QWidget *>(QStringLiteral("previewPdfButton")), 120000) << "; " << exportState();
    EXPECT_EQ(progress(), nullptr);
    QFile file(documents.filePath("sales_report_Last_30_Days.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = pdfText(file.readAll());
    EXPECT_TRUE(text.contains("B-1 ")) << "the newest invoice";
    EXPECT_TRUE(text.contains("B-20000 ")) << "the oldest invoice";
}

// Cancel while the invoices are read and while the rows are laid out: the work stops, no file
// (not even a half one) is left, nothing is offered, and the next export runs to its end.
TEST_F(SalesReportBigExport, CancelStopsTheWorkAndLeavesNoFile)
{
    struct Case {
        const char *when;
        std::function<bool(const QProgressBar *)> reached;
    };
    const QList<Case> cases{
        {"reading", [](const QProgressBar *bar) { return bar && bar->maximum() == 0; }},
        {"laying out", [](const QProgressBar *bar) { return bar && bar->value() > 0 && bar->value() < bar->maximum(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        click(screen, "exportPdfButton");
        WAIT_UNTIL(c.reached(progress()), 60000) << "; " << exportState();
        click(&window.host, "cancelExportButton");
        WAIT_UNTIL(!progress(), 15000) << "; " << exportState();
        WAIT_UNTIL(!screen->isExporting(), 60000) << "; " << exportState();
        EXPECT_EQ(files(), QStringList());
        EXPECT_EQ(window.host.findChild<QWidget *>(QStringLiteral("previewPdfButton")), nullptr);
        EXPECT_TRUE(child<QWidget>(screen, "exportPdfButton")->isEnabled());
        EXPECT_EQ(MessageBar::currentText(screen), QString());
    }

    click(screen, "exportPdfButton");
    WAIT_UNTIL(window.host.findChild<QWidget *>(QStringLiteral("previewPdfButton")), 120000) << "; " << exportState();
    EXPECT_EQ(files(), QStringList{documents.filePath("sales_report_Last_30_Days.pdf")});
}

// The screen closed while the rows are laid out: the work stops, its sheet goes with the screen,
// and nothing is written.
TEST_F(SalesReportBigExport, ClosingTheScreenMidwayStopsTheWork)
{
    click(screen, "exportPdfButton");
    WAIT_UNTIL(layingOut(), 60000) << "; " << exportState();
    QPointer<SalesReportScreen> closing(screen);
    Navigator::pop(screen);
    WAIT_UNTIL(!closing, 15000);
    EXPECT_EQ(progress(), nullptr);
    // The worker stops at its next row; then the window's thread hears it has finished.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    settleEvents();
    EXPECT_EQ(files(), QStringList());
    EXPECT_EQ(window.host.findChild<QWidget *>(QStringLiteral("previewPdfButton")), nullptr);
}

// ---- a stand-in backend --------------------------------------------------------------------

using Reply = FakePartyBackend::Reply;

class SalesReportLoads : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        awaitTask(TeamService::loadContext());
        ASSERT_EQ(TeamService::activeBusinessId(), FakePartyBackend::businessId);
        backend.on("/rest/v1/business_profiles", [this](const FakePartyBackend::Request &) {
            if (profileFails)
                return std::optional(Reply{503, QJsonObject{{"message", "Service unavailable"}}});
            return std::optional(Reply{200, QJsonArray{QJsonObject{{"tax_system_enabled", true}}}});
        });
    }
    void TearDown() override { TeamService::clearPersistedState(); }

    static QJsonArray sale(double subtotal)
    {
        return QJsonArray{QJsonObject{{"created_at", IstTime::nowUtcIso()}, {"subtotal", subtotal}, {"tax_amount", 0},
                                      {"grand_total", subtotal}, {"total_profit", 1}, {"invoice_type", "gst_invoice"}}};
    }

    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
    bool profileFails = false;
};

TEST_F(SalesReportLoads, AFailedLoadOffersRetryUnderTheTitleBar)
{
    profileFails = true;
    backend.on("/rest/v1/invoices_with_figures",
               [](const FakePartyBackend::Request &) { return std::optional(Reply{200, sale(250)}); });
    Window window;
    auto *screen = new SalesReportScreen;
    Navigator::push(screen);
    WAIT_UNTIL(screen->loadFailure(), 15000);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(labelText(screen, "errorText").contains("Service unavailable")) << labelText(screen, "errorText").toStdString();
    EXPECT_EQ(child<QWidget>(screen, "snapshotCard"), nullptr);
    EXPECT_TRUE(child<QWidget>(screen, "appBar")->isVisible());
    EXPECT_EQ(labelText(screen, "appBarTitle"), "Sales Report");

    profileFails = false;
    click(screen, "retryButton");
    WAIT_UNTIL(!screen->isLoading() && !screen->loadFailure(), 15000);
    EXPECT_EQ(labelText(screen, "Total Sales"), "Rs. 250.00");
    WAIT_UNTIL(!child<QWidget>(screen, "retryButton"), 15000);

    // A failed reload of figures on show says so too, rather than leaving them as if current.
    profileFails = true;
    click(screen, "reloadButton");
    WAIT_UNTIL(screen->loadFailure(), 15000);
    WAIT_UNTIL(!child<QWidget>(screen, "snapshotCard"), 15000);
    EXPECT_NE(child<QWidget>(screen, "retryButton"), nullptr);
}

TEST_F(SalesReportLoads, AnOlderAnswerNeverReplacesANewerOne)
{
    // Every read of the invoices waits until the test answers it.
    backend.on("/rest/v1/invoices_with_figures", [](const FakePartyBackend::Request &) { return std::optional<Reply>(); });
    Window window;
    auto *screen = new SalesReportScreen;
    Navigator::push(screen);
    WAIT_UNTIL(backend.heldCount() == 1, 15000);
    backend.releaseOldest({200, sale(50)});
    WAIT_UNTIL(!screen->isLoading(), 15000);
    // A reload behind the shown figures, and a chip tapped while it runs.
    click(screen, "reloadButton");
    WAIT_UNTIL(backend.heldCount() == 1, 15000); // the last 30 days again
    click(screen, "todayChip");
    WAIT_UNTIL(backend.heldCount() == 2, 15000); // today

    // The newer one answers first, then the older: today's figures stay.
    backend.releaseNewest({200, sale(100)});
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_EQ(labelText(screen, "Total Sales"), "Rs. 100.00");
    backend.releaseOldest({200, sale(900)});
    WAIT_UNTIL(!screen->hasLoadsRunning(), 15000);
    EXPECT_EQ(screen->rangeType(), SalesRangeType::today);
    EXPECT_EQ(labelText(screen, "Total Sales"), "Rs. 100.00");
    EXPECT_EQ(labelText(screen, "rangeLabel"), "Today");
    EXPECT_EQ(screen->report().totalSales, 100);

    // A reload behind the shown figures still shows its answer.
    click(screen, "reloadButton");
    WAIT_UNTIL(backend.heldCount() == 1, 15000);
    backend.releaseOldest({200, sale(300)});
    WAIT_UNTIL(labelText(screen, "Total Sales") == "Rs. 300.00", 15000);
}

} // namespace

namespace {

TEST_F(SalesReportLoads, ACustomRangeOfPickedIndiaDatesIsQueriedAndChartedByDay)
{
    backend.on("/rest/v1/invoices_with_figures",
               [](const FakePartyBackend::Request &) { return std::optional(Reply{200, QJsonArray{}}); });
    Window window;
    auto *screen = new SalesReportScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);

    // The whole year the picker offers: 365 days apart, 366 bars, every fifth labelled.
    const QDate today = IstTime::now().date();
    const QDate first = today.addYears(-1);
    click(screen, "customRangeChip");
    WAIT_UNTIL(window.host.findChild<DateRangePicker *>(), 15000);
    auto *picker = window.host.findChild<DateRangePicker *>();
    picker->tapDay(first);
    picker->tapDay(today);
    click(picker, "saveButton");
    WAIT_UNTIL(!screen->isLoading() && screen->rangeType() == SalesRangeType::custom, 15000);
    EXPECT_EQ(screen->customRange(), (DateRange{first, today}));
    EXPECT_EQ(child<QPushButton>(screen, "customRangeChip")->text(), "Custom Selected");
    EXPECT_EQ(labelText(screen, "rangeLabel"), first.toString("dd/MM/yyyy") + " - " + today.toString("dd/MM/yyyy"));
    const SalesBarChart *chart = chartOf(screen);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->points().size(), first.daysTo(today) + 1);
    EXPECT_EQ(chart->points().first().label, QStringLiteral("%1/%2").arg(first.day()).arg(first.month()));
    EXPECT_EQ(chart->minimumWidth(), SalesBarChart::chartWidth(int(chart->points().size())));

    // The read runs from the India midnight of the first day to the one after the last.
    const QString query = backend.received("/rest/v1/invoices_with_figures").last().query;
    const QDateTime start = IstTime::startOfIstDay(first.year(), first.month(), first.day());
    EXPECT_TRUE(query.contains("created_at=gte." + IstTime::toUtcIso(start))) << query.toStdString();
    EXPECT_TRUE(query.contains("created_at=lt." + IstTime::toUtcIso(IstTime::startOfToday().addSecs(86400))))
        << query.toStdString();

    // Another chip drops the range; cancelling the picker keeps the choice in force.
    click(screen, "last7DaysChip");
    WAIT_UNTIL(!screen->isLoading() && screen->rangeType() == SalesRangeType::last7Days, 15000);
    EXPECT_FALSE(screen->customRange());
    click(screen, "customRangeChip");
    WAIT_UNTIL(window.host.findChild<DateRangePicker *>(), 15000);
    click(window.host.findChild<DateRangePicker *>(), "cancelButton");
    WAIT_UNTIL(!window.host.findChild<DateRangePicker *>(), 15000);
    EXPECT_EQ(screen->rangeType(), SalesRangeType::last7Days);
    EXPECT_EQ(labelText(screen, "rangeLabel"), "Last 7 Days");
}

} // namespace
