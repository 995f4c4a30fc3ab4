// A number field that holds a value of its owner (a bill line's quantity): the owner takes every
// figure the field shows, however it got there, and the field always shows a text that reads as
// the owner's value or a figure the owner refused.
#include "WidgetTest.h"
#include "utils/NumberText.h"
#include "widgets/NumberField.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A window with a quantity field that shows three decimals at most, as bill lines do, and a
// second field to leave it for.
struct Line {
    QWidget window;
    QLineEdit *quantity = new QLineEdit;
    QLineEdit *other = new QLineEdit;
    double value = 2.5;
    QList<double> taken;

    Line()
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(quantity);
        column->addWidget(other);
        NumberField::attach(quantity, QStringLiteral("Quantity"));
        NumberField::follow(quantity, {NumberField::Need::AboveZero,
                                       [this](double figure) {
                                           value = figure;
                                           taken << figure;
                                       },
                                       &NumberText::quantity});
        NumberField::show(quantity, value, true);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

} // namespace

TEST(NumberField, TheOwnerTakesEveryFigureTheFieldShowsHoweverItCame)
{
    const struct {
        const char *how;
        std::function<void(QLineEdit *, const QString &)> enter;
    } ways[] = {
        {"typed", [](QLineEdit *field, const QString &text) {
             field->setFocus();
             field->selectAll();
             QTest::keyClicks(field, text);
         }},
        {"pasted", [](QLineEdit *field, const QString &text) {
             field->setFocus();
             field->selectAll();
             QGuiApplication::clipboard()->setText(text);
             QTest::keySequence(field, QKeySequence::Paste);
         }},
        {"set by an assistive tool", [](QLineEdit *field, const QString &text) {
             QAccessible::queryAccessibleInterface(field)->setText(QAccessible::Value, text);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        Line line;
        way.enter(line.quantity, QStringLiteral("1,250.5"));
        EXPECT_EQ(line.quantity->text(), "1,250.5");
        EXPECT_EQ(line.value, 1250.5);
        way.enter(line.quantity, QStringLiteral("0"));
        EXPECT_EQ(line.quantity->text(), "0");
        EXPECT_EQ(line.value, 1250.5) << "a quantity of 0 was taken";
        EXPECT_EQ(NumberField::refusal(line.quantity), "Quantity must be more than 0.");
    }
}

TEST(NumberField, TheFieldShowsATextThatReadsAsTheOwnersValue)
{
    Line line;
    // A value with more decimals than the owner's format keeps them: 1.235 would not be it.
    NumberField::show(line.quantity, 1.23456);
    EXPECT_EQ(line.quantity->text(), "1.23456");
    line.quantity->setFocus();
    line.quantity->selectAll();
    QTest::keyClicks(line.quantity, "6.0004");
    line.other->setFocus();
    EXPECT_EQ(line.quantity->text(), "6.0004");
    EXPECT_EQ(line.value, 6.0004);

    // Leaving puts a figure in the owner's format.
    line.quantity->setFocus();
    line.quantity->selectAll();
    QTest::keyClicks(line.quantity, "1,500.50");
    line.other->setFocus();
    EXPECT_EQ(line.quantity->text(), "1500.5");
    EXPECT_EQ(line.value, 1500.5);

    // A refused figure stays, after leaving too, until the owner's value itself changes; what
    // the owner shows is never handed back to it.
    line.taken.clear();
    line.quantity->setFocus();
    line.quantity->selectAll();
    QTest::keyClicks(line.quantity, "0");
    line.other->setFocus();
    EXPECT_EQ(line.quantity->text(), "0");
    NumberField::show(line.quantity, 1500.5);
    EXPECT_EQ(line.quantity->text(), "0");
    NumberField::show(line.quantity, 1501.5);
    EXPECT_EQ(line.quantity->text(), "1501.5");
    EXPECT_TRUE(line.taken.isEmpty());
}
