// The editors' suggestions without a catalogue in memory: the bounded cache of recent picks that
// stands in when the server cannot be asked, and the search that shows only its newest answer.
#include "WidgetTest.h"
#include "screens/salesdocs/RecentPicks.h"
#include "screens/salesdocs/SalesDocSearch.h"
#include "services/core/BusinessScope.h"
#include "utils/AppException.h"
#include "widgets/ActionRunner.h"

#include <QCoroTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

Item item(qint64 id, const QString &name, const QString &sku = {})
{
    Item made;
    made.id = id;
    made.name = name;
    made.sku = sku;
    return made;
}

QStringList namesOf(const QList<Item> &items)
{
    QStringList names;
    for (const Item &held : items)
        names << held.name;
    return names;
}

// The recent picks of a business of its own, emptied before and after.
struct RecentItems {
    FixedBusinessScope scope{QStringLiteral("11111111-1111-1111-1111-111111111111")};
    BusinessScope::Override override{scope};
    int capacity = RecentPicks<Item>::capacity;
    RecentItems() { RecentPicks<Item>::forget(); }
    ~RecentItems()
    {
        RecentPicks<Item>::capacity = capacity;
        RecentPicks<Item>::forget();
    }
};

TEST(RecentPicks, KeepsTheNewestPicksUpToItsBoundOnceEach)
{
    RecentItems recent;
    RecentPicks<Item>::capacity = 3;
    for (qint64 id = 1; id <= 5; ++id)
        RecentPicks<Item>::remember(item(id, QStringLiteral("Item %1").arg(id)));
    EXPECT_EQ(namesOf(RecentPicks<Item>::all()), QStringList({"Item 5", "Item 4", "Item 3"}));

    // Picked again: it moves to the front and is held once, with what it reads as now.
    RecentPicks<Item>::remember(item(3, QStringLiteral("Item 3 renamed")));
    EXPECT_EQ(namesOf(RecentPicks<Item>::all()), QStringList({"Item 3 renamed", "Item 5", "Item 4"}));
}

TEST(RecentPicks, MatchesWhatASearchWouldNewestFirstUpToTheLimit)
{
    RecentItems recent;
    RecentPicks<Item>::remember(item(1, "Basmati rice", "RICE-1"));
    RecentPicks<Item>::remember(item(2, "Sugar", "SUG"));
    RecentPicks<Item>::remember(item(3, "Sona masoori", "RICE-2"));
    RecentPicks<Item>::remember(item(4, "Rice flour"));
    struct Case {
        const char *query;
        int limit;
        QStringList names;
    };
    const Case cases[] = {
        {"rice", 10, {"Rice flour", "Sona masoori", "Basmati rice"}}, // by name or by SKU, any case
        {"  RICE ", 2, {"Rice flour", "Sona masoori"}},
        {"sug", 10, {"Sugar"}},
        {"salt", 10, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(namesOf(RecentPicks<Item>::matching(c.query, c.limit)), c.names);
    }
}

TEST(RecentPicks, AnotherBusinessStartsEmpty)
{
    RecentItems recent;
    RecentPicks<Item>::remember(item(1, "Tea"));
    {
        FixedBusinessScope other(QStringLiteral("22222222-2222-2222-2222-222222222222"));
        BusinessScope::Override switched(other);
        EXPECT_TRUE(RecentPicks<Item>::all().isEmpty());
        RecentPicks<Item>::remember(item(9, "Coffee"));
    }
    // Back in the first business: the other one's picks are not offered here either.
    EXPECT_EQ(namesOf(RecentPicks<Item>::all()), QStringList());
}

// A search field with its suggestions, asking a server the test answers.
struct SearchWorld {
    RecentItems recent;
    QWidget screen;
    QLineEdit *field = new QLineEdit(&screen);
    QVBoxLayout *list = SalesDocSuggestions::column(&screen, QStringLiteral("suggestions"));
    ActionRunner *runner = new ActionRunner(&screen);
    QStringList said;
    SalesDocSearch<Item> *search;

    SearchWorld()
    {
        runner->setSay([this](const QString &text) { said << text; });
        search = new SalesDocSearch<Item>(runner, field, list, {3, [](const Item &i) { return i.name; }, "suggestion"},
                                          [](const Item &) {});
    }

    QStringList shown() const
    {
        QStringList texts;
        for (QPushButton *button : list->parentWidget()->findChildren<QPushButton *>("suggestion"))
            texts << button->text();
        return texts;
    }

    void typeText(const QString &text)
    {
        field->setText(text);
        search->update();
    }
};

TEST(SalesDocSearch, OnlyTheNewestSearchesAnswerShowsWhateverOrderTheyArriveIn)
{
    SearchWorld world;
    int answered = 0;
    // The first query's answer comes last.
    world.search->setSource(0, [&answered](QString text) -> QCoro::Task<QList<Item>> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(text == "r" ? 400 : 20));
        ++answered;
        co_return QList<Item>{item(text.size(), "found for " + text)};
    }, &RecentPicks<Item>::matching);
    world.typeText("r");
    world.typeText("ri");
    WAIT_UNTIL(answered == 2, 5000);
    EXPECT_EQ(world.shown(), QStringList({"found for ri"}));

    // Emptied while a search is on its way: nothing comes back under the empty field.
    world.typeText("ric");
    world.typeText("");
    WAIT_UNTIL(answered == 3, 5000);
    EXPECT_TRUE(world.shown().isEmpty());
}

TEST(SalesDocSearch, AFailedSearchShowsTheMatchingRecentPicksAndSaysWhy)
{
    SearchWorld world;
    RecentPicks<Item>::remember(item(1, "Tea"));
    RecentPicks<Item>::remember(item(2, "Green tea"));
    RecentPicks<Item>::remember(item(3, "Sugar"));
    world.search->setSource(0, [](QString) -> QCoro::Task<QList<Item>> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        throw AppException(QStringLiteral("Network unreachable"));
    }, &RecentPicks<Item>::matching);
    world.typeText("tea");
    WAIT_UNTIL(!world.said.isEmpty(), 5000);
    EXPECT_TRUE(world.said.last().contains("Network unreachable")) << world.said.last().toStdString();
    EXPECT_EQ(world.shown(), QStringList({"Green tea", "Tea"}));

    world.typeText("salt");
    WAIT_UNTIL(world.said.size() == 2, 5000);
    EXPECT_TRUE(world.shown().isEmpty());
}

TEST(SalesDocSearch, KeysWithinThePauseAskTheServerOnceForTheLastText)
{
    SearchWorld world;
    QStringList asked;
    world.search->setSource(200, [&asked](QString text) -> QCoro::Task<QList<Item>> {
        asked << text;
        co_return QList<Item>{item(1, "found for " + text)};
    }, &RecentPicks<Item>::matching);
    world.typeText("s");
    world.typeText("su");
    world.typeText("SUG");
    EXPECT_TRUE(asked.isEmpty()) << "nothing is asked before the pause";
    WAIT_UNTIL(!world.shown().isEmpty(), 5000);
    EXPECT_EQ(asked, QStringList({"sug"}));
    EXPECT_EQ(world.shown(), QStringList({"found for sug"}));

    // Emptied within the pause: nothing shows and the text is never asked for.
    world.typeText("salt");
    world.typeText("");
    WAIT_UNTIL(world.shown().isEmpty(), 5000);
    world.typeText("tea");
    WAIT_EQ(world.shown(), QStringList({"found for tea"}), 5000);
    EXPECT_EQ(asked, QStringList({"sug", "tea"}));
}

} // namespace
