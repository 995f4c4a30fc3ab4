// The bottom sheet and the date-range picker on Qt's offscreen platform, driven with the mouse
// and keyboard as a person would.
#include "WidgetTest.h"
#include "widgets/BottomSheet.h"
#include "widgets/DateRangePicker.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// `result` stays a reference inside the suspended coroutine, so it must outlive the sheet. It gets
// a value when the sheet ends; an invalid QVariant inside it means that the sheet was dismissed.
QCoro::Task<void> openSheet(QWidget *window, QWidget *content, BottomSheet::Options options,
                            std::optional<QVariant> &result)
{
    result = co_await BottomSheet::open(window, content, options);
}

// The outer optional tells that the picker has ended, the inner one whether a range was chosen or
// the picker was cancelled.
QCoro::Task<void> pickRange(QWidget *window, QDate first, QDate last, std::optional<DateRange> initial,
                            std::optional<std::optional<DateRange>> &result)
{
    result = co_await DateRangePicker::pick(window, first, last, initial);
}

// Drags the sheet's handle by `dy` pixels (negative: up) with the left button.
void dragHandle(BottomSheet *sheet, int dy)
{
    QWidget *handle = sheet->handle();
    const QPoint start = handle->rect().center();
    // The pointer moves on the screen; the handle moves with the panel under it.
    const QPoint globalStart = handle->mapToGlobal(start);
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Moves arrive as events with the button held; QTest::mouseMove sends no buttons.
    for (int step = 1; step <= 4; ++step) {
        // Four equal steps: for a `dy` of -60 the pointer is at -15, -30, -45 and -60. Multiplying
        // before dividing makes the last step land exactly on `dy`.
        const QPoint global = globalStart + QPoint(0, dy * step / 4);
        // The local position is worked out afresh at every step, because the previous move may
        // have shifted the handle. A move names no button of its own; the held one goes into the
        // list of buttons.
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &move);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(globalStart + QPoint(0, dy)));
}

// Gives each test a shown window and a place to keep the running coroutine. A test starts a sheet
// through `task`, lets events settle, and then works on the widgets it finds.
class Sheets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A height of 1000 makes shares easy to read: 0.78 of it is 780 pixels.
        window.resize(500, 1000);
        window.show();
        settleEvents();
    }
    // The three options are the opening, smallest and largest share of the window's height, here
    // 780, 600 and 940 pixels.
    BottomSheet *openOne(std::optional<QVariant> &result, BottomSheet::Options options = {0.78, 0.6, 0.94})
    {
        auto *content = new QWidget;
        content->setObjectName("form");
        auto *field = new QLineEdit(content);
        field->setObjectName("amount");
        task.emplace(openSheet(&window, content, options, result));
        // The sheet is looked up from its content after events have settled, so its geometry can
        // be checked straight away.
        settleEvents();
        return BottomSheet::of(content);
    }

    QWidget window;
    std::optional<QCoro::Task<void>> task;
};

} // namespace

TEST_F(Sheets, OpensAtItsShareAndDragsBetweenItsBounds)
{
    std::optional<QVariant> result;
    // Clears itself when the sheet is deleted, which is how the end of the test notices that it is
    // gone.
    QPointer<BottomSheet> sheet = openOne(result);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->geometry(), window.rect());
    EXPECT_EQ(sheet->panel()->height(), 780);
    EXPECT_EQ(sheet->panel()->geometry().bottom(), window.rect().bottom());

    // The drags build on each other: 780 + 60 = 840; 840 + 400 is held at 940; 940 - 330 = 610;
    // 610 - 80 = 530 is brought back to the minimum of 600. Changing the order changes the
    // expected heights.
    const struct {
        const char *name;
        int dy;
        int height;   // the panel's height after the drag
    } drags[] = {
        {"up a little", -60, 840},
        {"up past the maximum stops at it", -400, 940},
        {"down to a little above the minimum", 330, 610},
        {"down below the minimum, not far enough to dismiss", 80, 600},
    };
    for (const auto &d : drags) {
        SCOPED_TRACE(d.name);
        dragHandle(sheet, d.dy);
        settleEvents();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->panel()->height(), d.height);
        EXPECT_FALSE(result);
    }

    // The window grows: the sheet keeps its share.
    window.resize(500, 800);
    settleEvents();
    // The last drag left 600 of 1000 pixels, a share of 0.6, and 0.6 of 800 is 480.
    EXPECT_EQ(sheet->panel()->height(), 480);

    // Dragged well below the minimum, it goes without a result.
    dragHandle(sheet, 200);
    WAIT_UNTIL(result.has_value(), 5000);
    EXPECT_FALSE(result->isValid());
    // The answer and the deletion are awaited separately, since the sheet may outlive its result
    // for a while.
    WAIT_UNTIL(!sheet, 5000);
}

TEST_F(Sheets, TheContentClosesWithAResultAndEveryOtherWayDismisses)
{
    {
        std::optional<QVariant> result;
        BottomSheet *sheet = openOne(result);
        type(sheet, "amount", "250");
        // The sheet is closed from a widget inside its content, so the content needs no pointer to
        // the sheet.
        BottomSheet::close(child<QLineEdit>(sheet, "amount"), QStringLiteral("saved"));
        WAIT_UNTIL(result.has_value(), 5000);
        EXPECT_EQ(result->toString(), "saved");
    }
    // At the opening share the panel starts at y = 220, so the tap at y = 40 lands on the
    // backdrop. Deleting the sheet stands for the window going away; the waiting coroutine must
    // still be answered then.
    const struct {
        const char *name;
        std::function<void(BottomSheet *)> dismiss;
    } ways[] = {
        {"a tap on the backdrop", [](BottomSheet *s) { QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(250, 40)); }},
        {"Escape in a field",
         [](BottomSheet *s) { QTest::keyClick(child<QLineEdit>(s, "amount"), Qt::Key_Escape); }},
        {"the window going away", [](BottomSheet *s) { delete s; }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        std::optional<QVariant> result;
        BottomSheet *sheet = openOne(result);
        ASSERT_NE(sheet, nullptr);
        // A tap on the panel itself is not a dismissal.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->panel()->geometry().center());
        settleEvents();
        EXPECT_FALSE(result);
        way.dismiss(sheet);
        WAIT_UNTIL(result.has_value(), 5000);
        EXPECT_FALSE(result->isValid());
    }
}

namespace {

// Clicks day `day` (15 to 22, which the month grid shows exactly once) of the shown month.
void clickDay(QCalendarWidget *calendar, int day)
{
    // The name Qt itself gives the view inside QCalendarWidget; there is no public accessor for
    // it.
    auto *view = calendar->findChild<QTableView *>("qt_calendar_calendarview");
    ASSERT_NE(view, nullptr);
    for (int row = 0; row < view->model()->rowCount(); ++row)
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            const QModelIndex index = view->model()->index(row, column);
            // Weekday names in the grid turn into 0 and so never match a day.
            if (index.data().toInt() == day) {
                // An item view takes its mouse events on the viewport, and visualRect answers in
                // that widget's coordinates.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
                return;
            }
        }
    // Ends just this function. The calling test is marked as failed but goes on.
    FAIL() << "no day " << day;
}

} // namespace

TEST_F(Sheets, ARangeIsPickedWithTwoTapsWithinTheAllowedDays)
{
    const QDate first(2024, 3, 1), last(2025, 3, 20);
    std::optional<std::optional<DateRange>> result;
    task.emplace(pickRange(&window, first, last, std::nullopt, result));
    settleEvents();
    auto *picker = child<DateRangePicker>(&window, "dateRangePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->calendar()->minimumDate(), first);
    EXPECT_EQ(picker->calendar()->maximumDate(), last);
    // Without an initial range the last allowed day is selected, which makes the calendar open on
    // March 2025. No range exists yet, so saving is disabled.
    EXPECT_EQ(picker->calendar()->selectedDate(), last);
    EXPECT_FALSE(child<QPushButton>(picker, "saveButton")->isEnabled());

    // In the month shown (March 2025): the 18th, then the 16th, which comes first.
    clickDay(picker->calendar(), 18);
    settleEvents();
    // One tap already makes a full range whose two ends are the same day, and that is enough to
    // save.
    EXPECT_EQ(picker->range(), (DateRange{QDate(2025, 3, 18), QDate(2025, 3, 18)}));
    EXPECT_TRUE(child<QPushButton>(picker, "saveButton")->isEnabled());
    clickDay(picker->calendar(), 16);
    settleEvents();
    // The second tap was the earlier day, so the ends are put in order: 16 to 18, not 18 to 16.
    EXPECT_EQ(picker->range(), (DateRange{QDate(2025, 3, 16), QDate(2025, 3, 18)}));
    EXPECT_EQ(child<QLabel>(picker, "rangeSummary")->text(), "16/03/2025 – 18/03/2025");

    // A third tap starts over; days outside the allowed span are not taken.
    picker->tapDay(QDate(2025, 3, 19));
    EXPECT_EQ(picker->range(), (DateRange{QDate(2025, 3, 19), QDate(2025, 3, 19)}));
    // The 21st is one day past the last allowed day, and 29 February 2024 is one day before the
    // first. Both leave the range as it was.
    picker->tapDay(QDate(2025, 3, 21));
    picker->tapDay(QDate(2024, 2, 29));
    EXPECT_EQ(picker->range(), (DateRange{QDate(2025, 3, 19), QDate(2025, 3, 19)}));

    click(picker, "saveButton");
    WAIT_UNTIL(result.has_value(), 5000);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, (DateRange{QDate(2025, 3, 19), QDate(2025, 3, 19)}));
}

TEST_F(Sheets, APickerOpensOnItsInitialRangeAndCancelAnswersNothing)
{
    const DateRange initial{QDate(2025, 1, 10), QDate(2025, 1, 12)};
    std::optional<std::optional<DateRange>> result;
    task.emplace(pickRange(&window, QDate(2024, 3, 1), QDate(2025, 3, 20), initial, result));
    settleEvents();
    auto *picker = child<DateRangePicker>(&window, "dateRangePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->range(), initial);
    EXPECT_EQ(picker->calendar()->selectedDate(), initial.end);
    // The 11th lies between the two ends, so this checks that the days inside a range are coloured
    // too.
    EXPECT_EQ(picker->calendar()->dateTextFormat(QDate(2025, 1, 11)).background().color(), QColor(0xEF, 0xE9, 0xE4));
    // Changes the range first, so the cancel is seen to drop a changed choice and not just an
    // untouched one.
    picker->tapDay(QDate(2025, 2, 1));
    click(picker, "cancelButton");
    WAIT_UNTIL(result.has_value(), 5000);
    EXPECT_FALSE(result->has_value());
}
