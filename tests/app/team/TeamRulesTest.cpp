// The permission keys' coupling rules, presets, summaries, card menus and "time ago" texts.
#include "models/Permissions.h"
#include "models/TeamMember.h"
#include "screens/team/TeamMembersScreen.h"

#include <gtest/gtest.h>

namespace P = Permissions;

TEST(TeamRules, TogglesKeepTheKeysCoupled)
{
    // List comparison depends on order, so the checks below also fix where each key stands: full
    // control first, then the eight in the order of eightKeys().
    const QStringList eight = P::eightKeys();
    QStringList all{P::fullControl};
    all += eight;

    QStringList keys = P::toggled({}, P::fullControl, true);
    EXPECT_EQ(keys, all) << "full control brings the eight keys";
    keys = P::toggled(keys, P::fullControl, false);
    EXPECT_EQ(keys, eight) << "unticking full control leaves the eight";

    // Starting from nine keys, taking away add_item must remove two: the key itself and full
    // control, which would otherwise still grant it.
    keys = P::toggled(all, QStringLiteral("add_item"), false);
    EXPECT_FALSE(keys.contains(P::fullControl)) << "fewer than eight drops full control";

    QStringList oneByOne;
    for (const QString &key : eight)
        oneByOne = P::toggled(oneByOne, key, true);
    EXPECT_FALSE(oneByOne.contains(P::fullControl)) << "ticking the eight never selects full control";

    // A collection view brings the payment key with it, placed after the view.
    keys = P::toggled({}, P::assignedCollections, true);
    EXPECT_EQ(keys, (QStringList{P::assignedCollections, P::receivePayment}));
    // The dependency also works the other way: dropping the payment key takes the collection views
    // along, which leaves nothing.
    keys = P::toggled(keys, P::allUnpaid, true);
    keys = P::toggled(keys, P::receivePayment, false);
    EXPECT_TRUE(keys.isEmpty()) << "no payments, no collection views";

    // A key outside the table survives toggles and presets.
    keys = P::toggled({QStringLiteral("legacy_key")}, P::fullControl, true);
    // The preset replaces the nine known keys with its own two, but leaves the unknown key in
    // front.
    keys = P::withPreset(keys, QStringLiteral("cashier"));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("legacy_key"), P::receivePayment, P::allUnpaid}));
}

TEST(TeamRules, PresetsAreDetectedFromStoredKeys)
{
    // An extra key such as add_item does not hide the cashier preset. Both collection views
    // together, full control, or the payment key without a view match no preset.
    struct Case {
        QStringList keys;
        std::optional<QString> preset;
    } cases[] = {
        {{P::receivePayment, P::assignedCollections}, QStringLiteral("collection_agent")},
        {{P::receivePayment, P::allUnpaid, QStringLiteral("add_item")}, QStringLiteral("cashier")},
        {{P::receivePayment, P::allUnpaid, P::assignedCollections}, std::nullopt},
        {{P::fullControl, P::receivePayment, P::allUnpaid}, std::nullopt},
        {{P::receivePayment}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(P::detectPreset(c.keys), c.preset) << c.keys.join(',').toStdString();
    // Full control stored alone stands for itself and the eight keys: 1 + 8 = 9.
    EXPECT_EQ(P::expanded({P::fullControl}).size(), 9);
}

TEST(TeamRules, CardsSummariseKeysAndOfferTheirMenu)
{
    // With full control the summary is one fixed text instead of nine labels. Below, a key without
    // a label is shown as it is stored.
    QStringList everything{P::fullControl};
    everything += P::eightKeys();
    EXPECT_EQ(P::summary(everything), QStringLiteral("Full Control • All app access except Team"));
    EXPECT_EQ(P::summary({P::receivePayment, P::allUnpaid}),
              QStringLiteral("Record Received Payments • View All Unpaid Invoices"));
    EXPECT_EQ(P::summary({QStringLiteral("odd_key")}), QStringLiteral("odd_key"));
    EXPECT_EQ(P::summary({}), QString());

    // Only the open invitation offers its code, and a revoked member can only be deleted.
    TeamMember invited;
    invited.status = QStringLiteral("invited");
    TeamMember joined;
    joined.status = QStringLiteral("active");
    joined.hasJoined = true;
    TeamMember revoked;
    revoked.status = QStringLiteral("revoked");
    EXPECT_EQ(TeamMembersScreen::menuEntries(invited), (QStringList{"code", "edit", "remove"}));
    EXPECT_EQ(TeamMembersScreen::menuEntries(joined), (QStringList{"edit", "remove"}));
    EXPECT_EQ(TeamMembersScreen::menuEntries(revoked), (QStringList{"delete"}));
}

TEST(TeamRules, TimeAgo)
{
    // The present moment is passed in, so the results do not depend on the clock. Each unit is
    // cut, not rounded: 23 hours 59 minutes is still "23h ago". A month counts as 30 days, so 59
    // days give one month and 60 give two.
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    struct Case {
        qint64 secondsBefore;
        const char *text;
    } cases[] = {
        {30, "0m ago"},           {59 * 60, "59m ago"},          {60 * 60, "1h ago"},
        {(23 * 60 + 59) * 60, "23h ago"}, {24 * 3600, "1d ago"}, {29 * 86400, "29d ago"},
        {30 * 86400, "1mo ago"},  {59 * 86400, "1mo ago"},       {60 * 86400, "2mo ago"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TeamMembersScreen::timeAgo(now.addSecs(-c.secondsBefore).toString(Qt::ISODate), now), c.text);
    // 17:00 at +05:30 is 11:30 UTC, half an hour before noon.
    EXPECT_EQ(TeamMembersScreen::timeAgo(QStringLiteral("2026-06-01T17:00:00+05:30"), now), QStringLiteral("30m ago"))
        << "an offset is read in its own zone";
    // The fraction counts: the time lies just under 60 minutes back, so it gives 59m. Dropping
    // .123456 would give 1h.
    EXPECT_EQ(TeamMembersScreen::timeAgo(QStringLiteral("2026-06-01T11:00:00.123456+00:00"), now), QStringLiteral("59m ago"));
    // An empty or unreadable time gives an empty text, not an error.
    EXPECT_EQ(TeamMembersScreen::timeAgo(QString(), now), QString());
    EXPECT_EQ(TeamMembersScreen::timeAgo(QStringLiteral("yesterday"), now), QString());
}
