// The database announces each change of a business's team on its team topic, whoever makes
// it: heard here as the realtime servers hear it (the change channel's notifications).
#include "BusinessWorld.h"
#include "TestBackend.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

// Listens on the realtime change channel and keeps the broadcasts sent on the given topics.
class TopicListener {
public:
    // Opens an admin connection of its own, because LISTEN belongs to the connection that issued
    // it.
    explicit TopicListener(QStringList topics) : m_db(TestBackend::admin()), m_topics(std::move(topics))
    {
        // PostgreSQL delivers only what is sent after LISTEN has taken effect, so a listener has
        // to exist before the change it is meant to hear.
        m_db->exec("LISTEN zentu_realtime");
    }

    // The "<topic> <event> <action>" texts heard until one arrives, or empty after 10 s.
    QStringList next()
    {
        // Collects whatever one pass finds rather than stopping at the first match, so two
        // announcements queued for one change come back together and fail the caller's comparison.
        QStringList heard;
        QDeadlineTimer deadline(10000);
        while (heard.isEmpty() && !deadline.hasExpired()) {
            // PQnotifies only hands out what libpq has already read, so arrived data has to be
            // pulled in before the queue is drained.
            PQconsumeInput(m_db->raw());
            while (PGnotify *notify = PQnotifies(m_db->raw())) {
                QJsonObject message = QJsonDocument::fromJson(notify->extra).object();
                // The notification's text lives in this same allocation, so it is freed only after
                // the text has been parsed into message.
                PQfreemem(notify);
                // A message carrying change_id only points at a stored row. The payload is fetched
                // and takes the message's place, so both forms go through the same checks below.
                // The query uses the listening connection itself; notifications arriving meanwhile
                // are queued by libpq and picked up by this inner loop.
                if (message.contains("change_id"))
                    message = QJsonDocument::fromJson(
                                  m_db->exec("SELECT payload::text FROM realtime.changes WHERE id = $1",
                                             {QByteArray::number(message.value("change_id").toInteger())})
                                      .value(0, 0))
                                  .object();
                const QJsonObject broadcast = message.value("broadcast").toObject();
                // A message without a broadcast gives an empty topic, which matches none of the
                // topics the tests listen on. Whatever is not on a listed topic is dropped and the
                // wait goes on.
                if (m_topics.contains(broadcast.value("topic").toString()))
                    heard << QStringList{broadcast.value("topic").toString(), broadcast.value("event").toString(),
                                         broadcast.value("payload").toObject().value("action").toString()}
                                 .join(' ');
            }
            if (heard.isEmpty())
                QThread::msleep(20);
        }
        return heard;
    }

private:
    std::unique_ptr<PgConnection> m_db;
    QStringList m_topics;
};

// Uses count to read a single number, here the membership's id rather than a number of rows.
qint64 membershipId(const QString &businessId, const QString &userId)
{
    return BusinessWorld::count("SELECT id FROM business_memberships WHERE business_id = $1 AND user_id = $2",
                                {businessId.toUtf8(), userId.toUtf8()});
}

// ASSERT_TRUE needs a function returning void, and its failure leaves only this function: the
// calling test goes on to its next statement.
void run(const QString &userId, const QByteArray &sql, const QList<PgParam> &params = {})
{
    const SqlOutcome outcome = runAs(userId, sql, params);
    ASSERT_TRUE(outcome.ok) << sql.constData() << ": " << outcome.message.toStdString();
}

} // namespace

TEST(TeamAnnouncements, EachTeamChangeIsAnnouncedOnceOnItsBusinessTopic)
{
    ZENTU_REQUIRE_BACKEND();
    QString memberEmail, leaverEmail, quitterEmail;
    const QString owner = BusinessWorld::newUser(), member = BusinessWorld::newUser(&memberEmail),
                  leaver = BusinessWorld::newUser(&leaverEmail), quitter = BusinessWorld::newUser(&quitterEmail);
    const QString business = BusinessWorld::createBusiness(owner, "Asha Traders");
    const QString other = BusinessWorld::createBusiness(BusinessWorld::newUser(), "Bharat Stores");
    const QString topic = "business_" + business;
    // Made after both businesses, so nothing sent while they were set up is heard. Listening on
    // the second topic too means a change announced on the wrong business would be heard.
    TopicListener listener({topic, "business_" + other});
    const QByteArray id = business.toUtf8();
    // Looks the id up when a step runs, not when the table is built: the member has not yet
    // claimed the invitation then. The step deleting the removed member's record depends on the
    // row still being there after the removal.
    const auto memberId = [&](const QString &user) { return QByteArray::number(membershipId(business, user)); };
    const auto body = [](const char *json) { return QByteArray(json); };

    qint64 invitedId = 0;
    const QString code = BusinessWorld::invite(owner, business, memberEmail, {"add_item"}, &invitedId);
    // The steps share one business and run in order, each on the state left by those before: the
    // invitation is claimed, and that member is then changed, removed and deleted. Reordering them
    // breaks the later ones.
    const struct {
        const char *what;
        std::function<void()> change;
        QStringList heard;   // an invitation is announced to nobody: the next change is heard alone
    } steps[] = {
        {"an invitation, then its permissions edited",
         [&] { run(owner, "SELECT app_api.update_member($1, $2, $3::jsonb)",
                   {id, QByteArray::number(invitedId), body(R"({"permissions": ["create_invoice"]})")}); },
         {topic + " team_change permissions_changed"}},
        {"the invitation claimed",
         [&] { run(member, "SELECT claim_business_invite_code($1)", {code.toUtf8()}); },
         {topic + " team_change member_joined"}},
        {"a member's permissions changed",
         [&] { run(owner, "SELECT app_api.update_member($1, $2, $3::jsonb)",
                   {id, memberId(member), body(R"({"hide_sensitive_data": true})")}); },
         {topic + " team_change permissions_changed"}},
        {"a member leaves",
         [&] { BusinessWorld::join(owner, business, leaver, leaverEmail, {});
               // Takes the join's announcement off the queue; left there, the loop's next() would
               // return member_joined with or instead of member_left.
               listener.next();   // the join
               run(leaver, "SELECT leave_active_business($1)", {id}); },
         {topic + " team_change member_left"}},
        {"the owner removes a member",
         [&] { run(owner, "SELECT app_api.remove_member($1, $2, false)", {id, memberId(member)}); },
         {topic + " team_change member_removed"}},
        {"the owner deletes the removed member's record",
         [&] { run(owner, "SELECT app_api.remove_member($1, $2, true)", {id, memberId(member)}); },
         {topic + " team_change member_deleted"}},
        {"a member deletes their account",
         [&] { BusinessWorld::join(owner, business, quitter, quitterEmail, {});
               listener.next();
               // The call names no business, yet the membership it ends is expected to be heard as
               // the same action as leaving by choice.
               run(quitter, "SELECT app_api.delete_account()"); },
         {topic + " team_change member_left"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Comparing the whole list checks for exactly one announcement. A missing one gives an
        // empty list after the full wait, and a duplicate arriving late spills into the following
        // step's list and fails there.
        EXPECT_EQ(listener.next(), step.heard);
    }

    // A refused change and a deleted business announce nothing: the other business's change,
    // made after them, is the next thing heard.
    EXPECT_FALSE(runAs(BusinessWorld::newUser(), "SELECT app_api.remove_member($1, $2, false)",
                       {id, QByteArray::number(invitedId)}).ok);
    BusinessWorld::join(owner, business, BusinessWorld::newUser(&memberEmail), memberEmail, {});
    EXPECT_EQ(listener.next(), QStringList{topic + " team_change member_joined"});
    run(owner, "SELECT delete_business($1)", {id});
    // The second business's owner was created inline and not kept, so the id is read back from the
    // table.
    const QString otherOwner = QString::fromUtf8(
        TestBackend::admin()->exec("SELECT owner_id::text FROM businesses WHERE id = $1", {other.toUtf8()}).value(0, 0));
    QString otherEmail;
    BusinessWorld::join(otherOwner, other, BusinessWorld::newUser(&otherEmail), otherEmail, {});
    EXPECT_EQ(listener.next(), QStringList{"business_" + other + " team_change member_joined"});
}

// An announcement too large for a notification is kept for the servers to read; once they have
// had ten minutes to, it goes, so that the kept ones do not pile up.
TEST(TeamAnnouncements, ALargeAnnouncementIsKeptOnlyWhileTheServersMayStillReadIt)
{
    ZENTU_REQUIRE_BACKEND();
    auto db = TestBackend::admin();
    // A fresh random id belongs to no business, so no other activity is heard on this topic.
    const QByteArray topic = "business_" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
    const auto keptAgo = [&](const char *age) {
        return db->exec("INSERT INTO realtime.changes (payload, created_at) VALUES ('{}', now() - $1::interval)"
                        " RETURNING id",
                        {QByteArray(age)})
            .value(0, 0);
    };
    // The two ages lie either side of the ten-minute limit: 11 minutes is past it, 1 minute is
    // within it.
    const QByteArray stale = keptAgo("11 minutes"), recent = keptAgo("1 minute");
    TopicListener listener({QString::fromUtf8(topic)});
    // The compact JSON comes to 9028 bytes, above the limit of just under 8000 that PostgreSQL
    // sets by default on a notification's payload, so it cannot travel in the notification itself.
    const QByteArray payload = QJsonDocument(QJsonObject{{"action", "large"}, {"note", QString(9000, 'x')}})
                                   .toJson(QJsonDocument::Compact);
    // The backdated rows must be in place before this call, since sending a large announcement is
    // what is expected to clear the old ones.
    db->exec("SELECT realtime.send($1::jsonb, 'team_change', $2)", {payload, topic});

    // The large one is heard (read back from where it is kept), the stale one is gone.
    EXPECT_EQ(listener.next(), QStringList{QString::fromUtf8(topic) + " team_change large"});
    const auto isKept = [&](const QByteArray &id) {
        return db->exec("SELECT count(*) FROM realtime.changes WHERE id = $1", {id}).text(0, 0) == "1";
    };
    EXPECT_FALSE(isKept(stale));
    // Guards against a clean-up that empties the whole table, which the check on the stale row
    // alone would let pass.
    EXPECT_TRUE(isKept(recent));
}
