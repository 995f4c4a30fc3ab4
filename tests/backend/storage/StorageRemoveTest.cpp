// Removing objects: only what the caller may write goes, rows and bytes together.
#include "StorageFixture.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace StorageFixture;

namespace {

// Finds the bytes on disk by id: an id starting with "ab" lies in the subfolder "ab" under its
// full id.
QString objectFile(const QString &id)
{
    return QDir(TestBackend::dataDir()).filePath("storage/user-assets/" + id.left(2) + "/" + id);
}

// Gives an empty string when the upload is not answered with 200, so callers can assert on the id
// alone.
QString uploadedId(const QByteArray &token, const QString &name)
{
    const TestReply reply = upload(token, name, "bytes of " + name.toUtf8());
    return reply.status == 200 ? reply.json().object().value("Id").toString() : QString();
}

TEST(StorageRemove, RemovesOnlyTheCallersObjectsWithTheirFiles)
{
    ZENTU_REQUIRE_BACKEND();
    const QString me = TestBackend::createUser();
    const QString other = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(me);
    const QString first = me + "/a.png";
    const QString second = me + "/b.png";
    const QString theirs = other + "/c.png";
    const QString firstId = uploadedId(token, first);
    const QString secondId = uploadedId(token, second);
    // The other user's object must really exist, or its absence from the list of removed names
    // would prove nothing.
    ASSERT_FALSE(uploadedId(TestBackend::tokenFor(other), theirs).isEmpty());
    ASSERT_FALSE(firstId.isEmpty());
    ASSERT_TRUE(QFile::exists(objectFile(firstId))) << "objects lie in the bucket folder of the data folder";

    // Mixes two own objects, one of another user and one that does not exist. The request still
    // answers 200, and its list names only the two that were removed.
    const QJsonArray prefixes{first, second, theirs, me + "/missing.png"};
    const TestReply reply = TestHttp(token).request("DELETE", "/storage/v1/object/user-assets",
                                                    QJsonDocument(QJsonObject{{"prefixes", prefixes}}).toJson());
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    QStringList removed;
    for (const QJsonValue &object : reply.json().array())
        removed << object.toObject().value("name").toString();
    // Sorted because the order of the answer is not part of what is tested.
    removed.sort();
    EXPECT_EQ(removed, QStringList({first, second}));

    EXPECT_EQ(TestHttp().get(publicPath(first)).status, 404);
    // The rows and the files are checked separately: the 404 above shows the object can no longer
    // be read, this shows its bytes are gone as well.
    EXPECT_FALSE(QFile::exists(objectFile(firstId)));
    EXPECT_FALSE(QFile::exists(objectFile(secondId)));
    EXPECT_EQ(TestHttp().get(publicPath(theirs)).body, "bytes of " + theirs.toUtf8());

    // One object by its address; someone else's is not found for this caller.
    const QString third = me + "/c.png";
    ASSERT_FALSE(uploadedId(token, third).isEmpty());
    EXPECT_EQ(TestHttp(token).request("DELETE", objectPath(third)).status, 200);
    EXPECT_EQ(objectRows(third), 0);
    EXPECT_EQ(TestHttp(token).request("DELETE", objectPath(theirs)).status, 404);
    // The 404 must come without a deletion, so the other user's row is counted through the admin
    // connection.
    EXPECT_EQ(objectRows(theirs), 1);
}

TEST(StorageRemove, MalformedListsAreClearErrors)
{
    ZENTU_REQUIRE_BACKEND();
    const QString me = TestBackend::createUser();
    TestHttp http(TestBackend::tokenFor(me));
    // In order: no list, an empty list, an entry that is not a string, a body that is not JSON,
    // and a name that climbs out of its folder. One of these treated as "nothing to remove" would
    // answer 200 and fail here.
    for (const QByteArray &body : {QByteArray("{}"), QByteArray(R"({"prefixes":[]})"), QByteArray(R"({"prefixes":[1]})"),
                                  QByteArray("not json"), QByteArray(R"({"prefixes":["../x"]})")}) {
        const TestReply reply = http.request("DELETE", "/storage/v1/object/user-assets", body);
        EXPECT_EQ(reply.status, 400) << body.toStdString();
        EXPECT_EQ(reply.json().object().value("statusCode").toString(), "400");
    }
}

} // namespace
