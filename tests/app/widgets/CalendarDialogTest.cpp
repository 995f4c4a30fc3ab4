// The calendar a date is picked from, driven by the keyboard as a person types a year into its
// header: what is typed is what is picked.
#include "WidgetTest.h"
#include "widgets/CalendarDialog.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <optional>

namespace {

struct OpenCalendar {
    QWidget owner;
    std::optional<QDate> picked;
    QPointer<QDialog> dialog;
    QCalendarWidget *calendar = nullptr;

    explicit OpenCalendar(QDate initial)
    {
        owner.show();
        dialog = CalendarDialog::open(&owner, QStringLiteral("due"), QStringLiteral("Due date"), QDate(2020, 1, 1),
                                      QDate(2030, 12, 31), initial, [this](QDate date) { picked = date; });
        calendar = dialog->findChild<QCalendarWidget *>(QStringLiteral("dueCalendar"));
    }

    // Opens the header's year field and types `year` into it, as a person does.
    void typeYear(const QString &year)
    {
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto *yearButton = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
        ASSERT_TRUE(yearButton);
        QTest::mouseClick(yearButton, Qt::LeftButton);
        auto *field = calendar->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
        ASSERT_TRUE(field);
        WAIT_UNTIL(field->isVisible() && field->hasFocus(), 3000);
        field->selectAll();
        QTest::keyClicks(field, year);
    }

    void pressOk()
    {
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
};

} // namespace

TEST(CalendarDialog, EnterInTheYearTakesTheTypedYearAndKeepsTheCalendarOpen)
{
    OpenCalendar open(QDate(2026, 3, 15));
    open.typeYear(QStringLiteral("2028"));
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    QTest::keyClick(open.dialog->windowHandle(), Qt::Key_Return);
    settleEvents();
    ASSERT_TRUE(open.dialog && open.dialog->isVisible()) << "Enter in the year closed the calendar";
    EXPECT_FALSE(open.picked);
    EXPECT_EQ(open.calendar->selectedDate(), QDate(2028, 3, 15));
    EXPECT_EQ(open.calendar->yearShown(), 2028);

    open.pressOk();
    WAIT_UNTIL(open.picked.has_value(), 3000);
    EXPECT_EQ(*open.picked, QDate(2028, 3, 15));
}

TEST(CalendarDialog, OkTakesAYearStillBeingTyped)
{
    // The 29th of February moves to the last day of February of a year without one.
    OpenCalendar open(QDate(2028, 2, 29));
    open.typeYear(QStringLiteral("2027"));
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    open.pressOk();
    WAIT_UNTIL(open.picked.has_value(), 3000);
    EXPECT_EQ(*open.picked, QDate(2027, 2, 28));
}
