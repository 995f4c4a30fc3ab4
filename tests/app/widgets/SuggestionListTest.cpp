// The list of suggestions under a search field: as tall as its rows, whatever their lines;
// shown while its field has the keyboard or is pressed; a chosen row told by its place too.
#include "WidgetTest.h"
#include "widgets/SuggestionList.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct SearchPage {
    QWidget page;
    QLineEdit *field = new QLineEdit(&page);
    QLineEdit *other = new QLineEdit(&page);
    SuggestionList *list = new SuggestionList(&page);

    SearchPage()
    {
        auto *column = new QVBoxLayout(&page);
        column->addWidget(field);
        column->addWidget(list);
        column->addWidget(other);
        column->addStretch();
        page.resize(400, 600);
        page.show();
        page.activateWindow();
    }
};

} // namespace

// Rows of one line and of several stand whole in the list: none is cut off under its border.
TEST(SuggestionList, IsAsTallAsItsRowsWhateverTheirLines)
{
    const struct {
        const char *name;
        QStringList rows;
    } cases[] = {
        {"one line each", {"Basmati Rice", "Toor Dal"}},
        {"a short row first", {"Rao Wholesale", "Rao Traders\n9845098765\nMaharashtra\nGST: 27ABCDE1234F1Z5"}},
        {"a long row first", {"Rao Traders\n9845098765\nMaharashtra", "Rao Wholesale", "Rao & Sons\n9845012345"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SearchPage search;
        search.list->setSuggestions(c.rows);
        settleEvents();
        int rows = 0;
        for (int i = 0; i < c.rows.size(); ++i)
            rows += search.list->sizeHintForRow(i);
        EXPECT_GE(search.list->viewport()->height(), rows);
        EXPECT_EQ(search.list->verticalScrollBar()->maximum(), 0) << "the list scrolls to show its rows";
    }
}

TEST(SuggestionList, ShowsWhileItsFieldHasTheKeyboardAndSomethingToSuggest)
{
    SearchPage search;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&search.page));
    search.list->followFocusOf(search.field);
    search.list->hide();

    search.field->setFocus();
    WAIT_UNTIL(search.field->hasFocus(), 2000);
    EXPECT_FALSE(search.list->isVisible()) << "nothing to suggest";

    search.list->setSuggestions({"Basmati Rice"});
    search.other->setFocus();
    WAIT_UNTIL(search.other->hasFocus(), 2000);
    EXPECT_FALSE(search.list->isVisible()) << "its field lost the keyboard";

    search.field->setFocus();
    WAIT_UNTIL(search.list->isVisible(), 2000);

    // Its field's keys walk it and Enter chooses.
    QSignalSpy chosen(search.list, &SuggestionList::chosenAt);
    QTest::keyClick(search.field, Qt::Key_Down);
    QTest::keyClick(search.field, Qt::Key_Return);
    WAIT_EQ(chosen.count(), 1, 2000);
    EXPECT_EQ(chosen.first().first().toInt(), 0);
}

// Two rows may read alike (two suppliers of one name without a phone): the second chosen is
// told as the second.
TEST(SuggestionList, TellsAChosenRowByItsPlace)
{
    SearchPage search;
    search.list->setSuggestions({"Rao Wholesale", "Rao Wholesale", "Rao Traders"});
    settleEvents();
    QSignalSpy chosen(search.list, &SuggestionList::chosenAt);
    QSignalSpy chosenText(search.list, &SuggestionList::chosen);
    QTest::mouseClick(search.list->viewport(), Qt::LeftButton, {},
                      search.list->visualItemRect(search.list->item(1)).center());
    WAIT_EQ(chosen.count(), 1, 2000);
    EXPECT_EQ(chosen.first().first().toInt(), 1);
    ASSERT_EQ(chosenText.count(), 1);
    EXPECT_EQ(chosenText.first().first().toString(), QStringLiteral("Rao Wholesale"));
}

// Closed while its field kept the keyboard (a click beside it, or rows the program offered and
// the user passed by), the list opens again on a press on its field.
TEST(SuggestionList, OpensAgainOnAPressOnItsField)
{
    SearchPage search;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&search.page));
    search.list->followFocusOf(search.field);
    search.field->setFocus();
    WAIT_UNTIL(search.field->hasFocus(), 2000);
    search.list->setSuggestions({"Basmati Rice"});
    search.list->hide();

    QTest::mouseClick(search.field, Qt::LeftButton);
    WAIT_UNTIL(search.list->isVisible(), 2000);
}
