// The keyboard of a search field with suggestions: Down and Up walk the rows, Enter chooses
// the current one as a click does, Escape and Up past the top leave the list, and Enter with
// no current row stays the field's own.
#include "WidgetTest.h"
#include "widgets/SuggestionKeys.h"
#include "widgets/SuggestionList.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A field with three suggestions under it, shown, the keyboard in the field.
struct SearchField {
    QWidget page;
    QLineEdit *field = new QLineEdit(&page);
    SuggestionList *list = new SuggestionList(&page);

    SearchField()
    {
        auto *column = new QVBoxLayout(&page);
        column->addWidget(field);
        column->addWidget(list);
        SuggestionKeys::attach(field, list);
        list->setSuggestions({"Basmati Rice", "Toor Dal", "Moong Dal"});
        page.show();
        field->setFocus();
    }
};

} // namespace

TEST(SuggestionKeys, ArrowsWalkTheRowsAndEnterChoosesTheCurrentOne)
{
    const struct {
        const char *name;
        QList<Qt::Key> keys;
        QString chosen; // empty: nothing chosen, Enter reached the field
    } cases[] = {
        {"down once", {Qt::Key_Down, Qt::Key_Return}, "Basmati Rice"},
        {"down twice", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter}, "Toor Dal"},
        {"down past the end stays on the last", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         "Moong Dal"},
        {"down then up", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, "Basmati Rice"},
        {"up past the top leaves the list", {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, ""},
        {"escape leaves the list", {Qt::Key_Down, Qt::Key_Escape, Qt::Key_Return}, ""},
        {"enter alone", {Qt::Key_Return}, ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        SearchField search;
        QLineEdit *field = search.field;
        QSignalSpy chosen(search.list, &SuggestionList::chosen);
        QSignalSpy entered(field, &QLineEdit::returnPressed);
        for (Qt::Key key : row.keys)
            QTest::keyClick(field, key);
        settleEvents();
        if (row.chosen.isEmpty()) {
            EXPECT_EQ(chosen.count(), 0);
            EXPECT_EQ(entered.count(), 1) << "Enter without a current row belongs to the field";
        } else {
            ASSERT_EQ(chosen.count(), 1);
            EXPECT_EQ(chosen.first().first().toString(), row.chosen);
            EXPECT_EQ(entered.count(), 0);
        }
        EXPECT_TRUE(field->hasFocus()) << "the keyboard stays in the field";
    }
}

// A hidden or empty list leaves every key to the field.
TEST(SuggestionKeys, AHiddenListTakesNoKeys)
{
    SearchField search;
    search.list->hide();
    QSignalSpy chosen(search.list, &SuggestionList::chosen);
    QSignalSpy entered(search.field, &QLineEdit::returnPressed);
    QTest::keyClick(search.field, Qt::Key_Down);
    QTest::keyClick(search.field, Qt::Key_Return);
    settleEvents();
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(entered.count(), 1);
}
