// The sets the row policies test (member_business_ids, owned_business_ids,
// permitted_business_ids) answer, for every person and business, exactly what the per-business
// questions (is_business_member, is_business_owner, has_business_permission) answer: the
// policies written with them keep the same access rules.
#include "../business/BusinessWorld.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(AccessSets, AnswerWhatThePerBusinessQuestionsAnswer)
{
    ZENTU_REQUIRE_BACKEND();
    const BusinessWorld w = BusinessWorld::make();
    // One person in both businesses with different keys, and one who was removed from A.
    QString bothEmail, removedEmail;
    const QString both = BusinessWorld::newUser(&bothEmail);
    const QString removed = BusinessWorld::newUser(&removedEmail);
    BusinessWorld::join(w.ownerA, w.businessA, both, bothEmail, {"add_item"});
    BusinessWorld::join(w.ownerB, w.businessB, both, bothEmail, {"full_control"});
    BusinessWorld::join(w.ownerA, w.businessA, removed, removedEmail, {"full_control"});
    ASSERT_TRUE(runAs(w.ownerA, "SELECT app_api.remove_member($1, (SELECT id FROM business_memberships "
                                "WHERE business_id = $1 AND user_id = $2), false)",
                      {w.businessA.toUtf8(), removed.toUtf8()})
                    .ok);

    const QByteArray businesses = "{" + w.businessA.toUtf8() + "," + w.businessB.toUtf8() + ",7c9e6679-7425-40de-944b-e07fc1f90ae7}";
    const QByteArray keys = "{add_item,full_control,mini_commerce,receive_payment,no_such_key}";
    const QByteArray compare = R"SQL(
        SELECT jsonb_agg(jsonb_build_array(question, b, k, asked, in_set))::text FROM (
          SELECT 'member' AS question, b, NULL AS k, is_business_member(b) AS asked,
                 b IN (SELECT member_business_ids()) AS in_set FROM unnest($1::uuid[]) AS b
          UNION ALL
          SELECT 'owner', b, NULL, is_business_owner(b), b IN (SELECT owned_business_ids()) FROM unnest($1::uuid[]) AS b
          UNION ALL
          SELECT 'permission', b, k, has_business_permission(b, k), b IN (SELECT permitted_business_ids(k))
            FROM unnest($1::uuid[]) AS b, unnest($2::text[]) AS k) AS answers)SQL";

    QSet<QString> answersSeen;   // "question:true" / "question:false"
    for (const QString &person : {w.ownerA, w.ownerB, w.fullControl, w.itemAdder, w.commerce, w.cashier, w.stranger,
                                  both, removed}) {
        const SqlOutcome outcome = runAs(person, compare, {businesses, keys});
        ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
        for (const QJsonValue &value : QJsonDocument::fromJson(outcome.first).array()) {
            const QJsonArray answer = value.toArray();
            EXPECT_EQ(answer[3], answer[4]) << person.toStdString() << ": " << QJsonDocument(answer).toJson().toStdString();
            answersSeen << answer[0].toString() + (answer[3].toBool() ? ":true" : ":false");
        }
    }
    // Each question was answered both ways, so the comparison meant something.
    EXPECT_EQ(answersSeen.size(), 6) << QStringList(answersSeen.begin(), answersSeen.end()).join(", ").toStdString();
}

} // namespace
