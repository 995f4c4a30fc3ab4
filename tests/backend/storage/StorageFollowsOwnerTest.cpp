// The stored files of a business or an account go with it: deleting the business (or the
// account that owns it) removes their object rows at once and their files from the disk soon
// after; a refused deletion removes nothing, and nobody else's files are touched.
#include "StorageFixture.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

using namespace StorageFixture;

namespace {

// The file is named after the object's id, not its name, and lies in a folder made of the id's
// first two characters: "3f2a..." is at storage/user-assets/3f/3f2a...
QString objectFile(const QString &id)
{
    return QDir(TestBackend::dataDir()).filePath("storage/user-assets/" + id.left(2) + "/" + id);
}

// Uploads as `userId`; answers the object's id.
QString stored(const QString &userId, const QString &name)
{
    // The bytes contain the name, so objects with different names have different content.
    const TestReply reply = upload(TestBackend::tokenFor(userId), name, "bytes of " + name.toUtf8());
    EXPECT_EQ(reply.status, 200) << name.toStdString() << ": " << reply.body.toStdString();
    const QString id = reply.json().object().value("Id").toString();
    EXPECT_TRUE(QFile::exists(objectFile(id))) << name.toStdString();
    return id;
}

// Waits until none of the files exists; false after 15 s.
bool filesGone(const QStringList &ids)
{
    // Files are removed some time after the request has answered, so a single check straight away
    // could fail by chance. This polls every 50 ms instead.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        bool any = false;
        for (const QString &id : ids)
            any |= QFile::exists(objectFile(id));
        if (!any)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Calls a database function over the REST address with the user's own token. The status is handed
// back unchecked, because a test may expect a refusal.
TestReply callAs(const QString &userId, const QString &function, const QJsonObject &args)
{
    TestHttp http(TestBackend::tokenFor(userId));
    http.header("Content-Type", "application/json");
    return http.post("/rest/v1/rpc/" + function, QJsonDocument(args).toJson(QJsonDocument::Compact));
}

// Counts the entries of storage.removed_files for these objects. The ids are joined into one
// PostgreSQL array literal, "{id1,id2}", and bound as a single parameter; object_id is cast to
// text to match it.
qint64 queued(const QStringList &ids)
{
    return TestBackend::admin()
        ->exec("SELECT count(*) FROM storage.removed_files WHERE object_id::text = ANY ($1::text[])",
               {("{" + ids.join(',') + "}").toUtf8()})
        .text(0, 0)
        .toLongLong();
}

} // namespace

TEST(StorageFollowsOwner, ABusinessTakesItsFilesAndOnlyThoseWithIt)
{
    ZENTU_REQUIRE_BACKEND();
    const QString owner = TestBackend::createUser(), member = TestBackend::createUser(),
                  neighbour = TestBackend::createUser();
    // `kept` has the same owner as the doomed business and `other` has a different one, so both a
    // deletion by owner and one that is too broad would show.
    const QString business = createBusiness(owner), kept = createBusiness(owner), other = createBusiness(neighbour);
    addMembership(business, member, "active");
    // The doomed files cover an upload by the owner, one by a member in a subfolder, and one whose
    // folder is the business id in upper case. The last must go too, although its name differs
    // from the id as stored.
    const QStringList doomed{stored(owner, business + "/signature.png"), stored(member, business + "/stamps/stamp.png"),
                             stored(owner, business.toUpper() + "/logo.png")};
    // The last of these has the business id as its file name inside the member's own folder. It
    // must stay: the id counts only as the leading folder, not anywhere in the name.
    const QStringList safe{stored(owner, kept + "/signature.png"), stored(neighbour, other + "/signature.png"),
                           stored(owner, owner + "/avatar.png"), stored(member, member + "/" + business + ".png")};

    // A member may not delete the business: nothing goes.
    EXPECT_EQ(callAs(member, "delete_business", QJsonObject{{"p_business_id", business}}).status, 403);
    // Two and not three, because the prefix count is case-sensitive and leaves out the logo under
    // the upper-case folder.
    EXPECT_EQ(objectRowsUnder(business + "/"), 2);
    // The refused call must not have queued files for a later removal either, which a look at the
    // disk right now could miss.
    EXPECT_EQ(queued(doomed), 0);

    const TestReply deleted = callAs(owner, "delete_business", QJsonObject{{"p_business_id", business}});
    // Stops the test here on failure, since the checks below mean nothing unless the business was
    // deleted.
    ASSERT_EQ(deleted.status, 200) << deleted.body.toStdString();
    // The rows went with the business: nothing of it can be read any more.
    EXPECT_EQ(objectRowsUnder(business + "/"), 0);
    EXPECT_EQ(objectRowsUnder(business.toUpper() + "/"), 0);
    EXPECT_EQ(TestHttp().get(publicPath(business + "/signature.png")).status, 404);
    EXPECT_TRUE(filesGone(doomed));

    for (const QString &id : safe)
        EXPECT_TRUE(QFile::exists(objectFile(id))) << id.toStdString();
    // One object each under kept, other, owner and member makes 4.
    EXPECT_EQ(objectRowsUnder(kept + "/") + objectRowsUnder(other + "/") + objectRowsUnder(owner + "/") +
                  objectRowsUnder(member + "/"),
              4);
}

TEST(StorageFollowsOwner, AnAccountTakesItsOwnFilesAndItsBusinessesFiles)
{
    ZENTU_REQUIRE_BACKEND();
    const QString owner = TestBackend::createUser(), member = TestBackend::createUser();
    const QString business = createBusiness(owner), elsewhere = createBusiness(member);
    addMembership(business, member, "active");
    // The stamp was uploaded by the member but lies in the owner's business folder, so it goes
    // with the account: the folder decides, not the uploader.
    const QStringList doomed{stored(owner, owner + "/avatar.png"), stored(owner, business + "/signature.png"),
                             stored(member, business + "/stamp.png")};
    // The member's own folder and own business must outlive the owner's account, although the
    // member belonged to the deleted business.
    const QStringList safe{stored(member, member + "/avatar.png"), stored(member, elsewhere + "/logo.png")};

    const TestReply deleted = TestHttp(TestBackend::tokenFor(owner)).post("/api/v1/app/account/delete", "{}");
    ASSERT_EQ(deleted.status, 200) << deleted.body.toStdString();
    // Rows are checked without waiting, unlike the files below, because they must be gone by the
    // time the deletion answers.
    EXPECT_EQ(objectRowsUnder(owner + "/") + objectRowsUnder(business + "/"), 0);
    EXPECT_TRUE(filesGone(doomed));
    for (const QString &id : safe)
        EXPECT_TRUE(QFile::exists(objectFile(id))) << id.toStdString();
    EXPECT_EQ(objectRowsUnder(member + "/") + objectRowsUnder(elsewhere + "/"), 2);
}
