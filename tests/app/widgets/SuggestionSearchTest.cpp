// A search field's suggestions through the shared look-up: whose search shows its list, rows
// written again when what they read changes, and a chosen row answering its own record.
#include "WidgetTest.h"
#include "widgets/ActionRunner.h"
#include "widgets/SuggestionSearch.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A field with its list above another field, and a search the test answers: every query finds
// two records, the query with "1" and with "2" after it.
struct SearchWorld {
    QWidget page;
    QLineEdit *field = new QLineEdit(&page);
    SuggestionList *list = new SuggestionList(&page);
    QLineEdit *other = new QLineEdit(&page);
    ActionRunner *runner = new ActionRunner(&page);
    QString rowEnd = QStringLiteral(" (a)");
    QStringList picked;
    SuggestionSearch<QString> *search = new SuggestionSearch<QString>(
        runner, field, list, [this](const QString &record) { return record + rowEnd; },
        [this](const QString &record) { picked << record; });

    SearchWorld()
    {
        auto *column = new QVBoxLayout(&page);
        column->addWidget(field);
        column->addWidget(list);
        column->addWidget(other);
        column->addStretch();
        search->setSource({0, [](QString query) -> QCoro::Task<QList<QString>> {
                               co_return QList<QString>{query + QStringLiteral("1"), query + QStringLiteral("2")};
                           }});
        page.resize(400, 600);
        page.show();
        page.activateWindow();
    }
};

} // namespace

TEST(SuggestionSearch, ATypedSearchShowsWithTheKeyboardAndOneTheProgramStartedShowsAnyway)
{
    SearchWorld world;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&world.page));
    world.other->setFocus();
    WAIT_UNTIL(world.other->hasFocus(), 2000);

    world.search->search(QStringLiteral("rice"));
    WAIT_EQ(world.search->found().size(), 2, 2000);
    EXPECT_FALSE(world.list->isVisible()) << "typed for a field without the keyboard";

    world.search->search(QStringLiteral("dal"), SuggestionsShown::always);
    WAIT_UNTIL(world.list->isVisible(), 2000);
    EXPECT_EQ(world.list->suggestions(), QStringList({"dal1 (a)", "dal2 (a)"}));
    EXPECT_TRUE(world.other->hasFocus());

    // What the rows read changed: written again, the list left open.
    world.rowEnd = QStringLiteral(" (b)");
    world.search->refreshRows();
    EXPECT_EQ(world.list->suggestions(), QStringList({"dal1 (b)", "dal2 (b)"}));
    EXPECT_TRUE(world.list->isVisible());

    // The second row picks the second record.
    QTest::mouseClick(world.list->viewport(), Qt::LeftButton, {},
                      world.list->visualItemRect(world.list->item(1)).center());
    WAIT_EQ(world.picked.size(), 1, 2000);
    EXPECT_EQ(world.picked.first(), QStringLiteral("dal2"));
}
