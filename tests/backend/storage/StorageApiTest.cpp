// Listing, signed addresses, move and copy, and the bucket interface over HTTP.
#include "Jwt.h"
#include "StorageFixture.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <QUrl>
#include <gtest/gtest.h>

using namespace StorageFixture;

namespace {

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Turns a listing into names in reply order, so that one comparison covers both content and order.
// An entry whose id is null is a folder and gets a "/" at its end; an entry with no id field at
// all would not, because a missing value is not null in Qt. A reply that is no array gives an
// empty list.
QStringList names(const TestReply &reply)
{
    QStringList list;
    for (const QJsonValue &entry : reply.json().array())
        list << entry.toObject().value("name").toString() + (entry.toObject().value("id").isNull() ? "/" : "");
    return list;
}

// GET without the key, as a browser opens an address.
TestReply fetchWithoutKey(const QString &path)
{
    return TestHttp().header("apikey", "").get(path);
}

TEST(StorageListing, FolderContentsWithPagingSearchAndOrder)
{
    ZENTU_REQUIRE_BACKEND();
    const QString me = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(me);
    // The names mix capitals and small letters and go two folders deep. The content "bytes" is
    // five bytes long, which the size check further down relies on.
    for (const QString name : {"a/Banana.png", "a/apple.png", "a/cherry.png", "a/sub/deep.png", "a/sub/more/x.png", "b.png"})
        ASSERT_EQ(upload(token, me + "/" + name, "bytes").status, 200) << name.toStdString();

    struct Case { const char *name; QJsonObject body; QStringList expected; };
    // Capitals sort before small letters, so "Banana.png" precedes "apple.png". Folders come first
    // in both directions and count for paging: of sub/, Banana, apple and cherry, offset 1 skips
    // sub/ and limit 2 leaves Banana and apple. Deeper files show up just as "sub/". Searching "b"
    // finds Banana.png but not sub/, since the match is at the start.
    const Case cases[] = {
        {"folder first, then objects by name", {{"prefix", me + "/a"}}, {"sub/", "Banana.png", "apple.png", "cherry.png"}},
        {"a trailing slash is the same folder", {{"prefix", me + "/a/"}}, {"sub/", "Banana.png", "apple.png", "cherry.png"}},
        {"the root of the user", {{"prefix", me}}, {"a/", "b.png"}},
        {"limit and offset", {{"prefix", me + "/a"}, {"limit", 2}, {"offset", 1}}, {"Banana.png", "apple.png"}},
        {"search matches the start, any case", {{"prefix", me + "/a"}, {"search", "b"}}, {"Banana.png"}},
        {"descending", {{"prefix", me + "/a"}, {"sortBy", QJsonObject{{"column", "name"}, {"order", "desc"}}}},
         {"sub/", "cherry.png", "apple.png", "Banana.png"}},
        {"an empty folder", {{"prefix", me + "/none"}}, {}},
    };
    for (const Case &c : cases) {
        const TestReply reply = TestHttp(token).post("/storage/v1/object/list/user-assets", json(c.body));
        // The ASSERT ends the test at a failed request, whose error body would otherwise read as
        // an empty listing and suit the empty folder case.
        ASSERT_EQ(reply.status, 200) << c.name << reply.body.constData();
        EXPECT_EQ(names(reply), c.expected) << c.name;
    }
    // In the user's root "b." fits b.png alone, so the first entry is known to be that object.
    const TestReply one = TestHttp(token).post("/storage/v1/object/list/user-assets", json({{"prefix", me}, {"search", "b."}}));
    const QJsonObject entry = one.json().array().first().toObject();
    // An object, unlike a folder, has an id and metadata; the size is that of "bytes", 5.
    EXPECT_FALSE(entry.value("id").toString().isEmpty());
    EXPECT_EQ(entry.value("metadata").toObject().value("size").toInt(), 5);

    // Each body has a single wrong field: a zero limit, a fractional one, a negative offset, a
    // column that is no known name, and a number where text belongs. All must be answered with 400
    // instead of being corrected quietly.
    const QJsonObject refusals[] = {{{"limit", 0}}, {{"limit", 1.5}}, {{"offset", -1}},
                                    {{"sortBy", QJsonObject{{"column", "name; drop table x"}}}}, {{"prefix", 7}}};
    for (const QJsonObject &body : refusals)
        EXPECT_EQ(TestHttp(token).post("/storage/v1/object/list/user-assets", json(body)).status, 400)
            << json(body).constData();
}

// A public bucket's object is fetched by its exact name; its name is not there for anyone to
// list, sign or copy, which would hand every business's files to whoever has the app's key.
TEST(StorageListing, OthersFetchAPublicObjectByNameButCannotFindOrSignIt)
{
    ZENTU_REQUIRE_BACKEND();
    const QString owner = TestBackend::createUser();
    const QString stranger = TestBackend::createUser();
    const QByteArray ownerToken = TestBackend::tokenFor(owner);
    const QByteArray strangerToken = TestBackend::tokenFor(stranger);
    const QString business = createBusiness(owner);
    const QString name = business + "/signature/signature_1.png";
    ASSERT_EQ(upload(ownerToken, name, "ink").status, 200);

    EXPECT_EQ(TestHttp().get(publicPath(name)).body, "ink") << "the public address still opens";
    EXPECT_EQ(fetchWithoutKey(publicPath(name)).status, 200);
    // The owner's listing is the control: it shows that the folder can be listed, so finding
    // nothing as someone else is due to missing rights.
    const TestReply own = TestHttp(ownerToken).post("/storage/v1/object/list/user-assets", json({{"prefix", business + "/signature"}}));
    EXPECT_EQ(names(own), QStringList{"signature_1.png"}) << "the business still lists its own";

    struct Case { const char *name; QByteArray bearer; QString prefix; };
    // An empty bearer is a caller who has the app's key but is not signed in. The empty prefix
    // asks for the bucket's root, where the first folders are business ids.
    const Case listings[] = {
        {"anonymous, the bucket's root", {}, ""},
        {"anonymous, the business's folder", {}, business},
        {"another user, the business's folder", strangerToken, business + "/signature"},
    };
    for (const Case &c : listings) {
        const TestReply reply = TestHttp(c.bearer).post("/storage/v1/object/list/user-assets", json({{"prefix", c.prefix}}));
        // Listing without rights is no error; the reply is a normal one that leaves out what the
        // caller may not see.
        EXPECT_EQ(reply.status, 200) << c.name;
        // At the root a leaked entry would be a folder named by the business id, and in the
        // signature folder it would be the file's own name, so both are looked for.
        EXPECT_FALSE(names(reply).join(',').contains(business)) << c.name << reply.body.constData();
        EXPECT_FALSE(reply.body.contains("signature_1.png")) << c.name << reply.body.constData();
    }
    // Signing must fail for both callers, and the body is searched as well, so that an error reply
    // cannot carry a usable token.
    for (const QByteArray &bearer : {QByteArray(), strangerToken}) {
        const TestReply signing = TestHttp(bearer).post("/storage/v1/object/sign/user-assets/" + name, json({{"expiresIn", 60}}));
        EXPECT_NE(signing.status, 200) << signing.body.constData();
        EXPECT_FALSE(signing.body.contains("token=")) << signing.body.constData();
    }
    // The destination is in the stranger's own folder, where writing is allowed. The refusal must
    // therefore come from the source, which the stranger has no right to read this way.
    const TestReply copied = TestHttp(strangerToken).post(
        "/storage/v1/object/copy", json({{"bucketId", "user-assets"}, {"sourceKey", name}, {"destinationKey", stranger + "/copied.png"}}));
    EXPECT_NE(copied.status, 200);
    EXPECT_EQ(objectRowsUnder(stranger), 0);
}

TEST(StorageSignedUrls, OpenOneObjectUntilTheyExpire)
{
    ZENTU_REQUIRE_BACKEND();
    const QString me = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(me);
    // The space in the name is deliberate: it has to survive signing, the returned address and the
    // encoding needed to fetch it.
    const QString name = me + "/docs/invoice 1.pdf";
    const QString other = me + "/docs/other.pdf";
    ASSERT_EQ(upload(token, name, "%PDF-1.4 one", "application/pdf").status, 200);
    ASSERT_EQ(upload(token, other, "%PDF-1.4 two", "application/pdf").status, 200);

    const TestReply signedOne = TestHttp(token).post("/storage/v1/object/sign/user-assets/" + name, json({{"expiresIn", 60}}));
    ASSERT_EQ(signedOne.status, 200) << signedOne.body.constData();
    const QString address = signedOne.json().object().value("signedURL").toString();
    // The address comes back with the name as it is, space included, and starts below
    // "/storage/v1".
    ASSERT_TRUE(address.startsWith("/object/sign/user-assets/" + name + "?token=")) << address.toStdString();
    // The missing start is added, and the address is percent-encoded so that the space becomes %20
    // in the request.
    const QString path = "/storage/v1" + QString::fromUtf8(QUrl(address).toEncoded());
    const TestReply fetched = fetchWithoutKey(path);
    EXPECT_EQ(fetched.status, 200) << fetched.body.constData();
    EXPECT_EQ(fetched.body, "%PDF-1.4 one");
    EXPECT_EQ(fetched.header("content-type"), "application/pdf");
    // The path already has a query with the token, so the download name is joined with "&". It
    // must appear in the header that tells a browser to save the file.
    EXPECT_TRUE(fetchWithoutKey(path + "&download=bill.pdf").header("content-disposition").contains("bill.pdf"));

    // The token opens only its own object, and no longer than it says.
    const QString token1 = address.section("?token=", 1);
    EXPECT_EQ(fetchWithoutKey("/storage/v1/object/sign/user-assets/" + other + "?token=" + token1).status, 400);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Signed with the backend's own secret and for the right object, but issued two minutes ago
    // and expired one minute ago. Expiry is the one thing wrong with it, which the message "jwt
    // expired" below confirms.
    const QByteArray expired = Jwt::sign({{"url", "user-assets/" + name}, {"iat", now - 120}, {"exp", now - 60}},
                                         TestBackend::jwtSecret());
    const TestReply late = fetchWithoutKey("/storage/v1/object/sign/user-assets/" + name + "?token=" + expired);
    EXPECT_EQ(late.status, 400);
    EXPECT_EQ(late.json().object().value("message").toString(), "jwt expired");
    // An access token is no signing token.
    EXPECT_EQ(fetchWithoutKey("/storage/v1/object/sign/user-assets/" + name + "?token=" + token).status, 400);

    // A batch with one good and one missing path still succeeds as a whole. The entries follow the
    // order of the paths, and each tells its own outcome: the good one has a null error, the
    // missing one a null address and an error text.
    const TestReply batch = TestHttp(token).post("/storage/v1/object/sign/user-assets",
                                                 json({{"expiresIn", 60}, {"paths", QJsonArray{name, me + "/missing.pdf"}}}));
    ASSERT_EQ(batch.status, 200) << batch.body.constData();
    const QJsonArray entries = batch.json().array();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].toObject().value("error").isNull());
    EXPECT_TRUE(entries[1].toObject().value("signedURL").isNull());
    EXPECT_FALSE(entries[1].toObject().value("error").toString().isEmpty());
    // Asked for alone, the same missing object is a plain 404 instead of an entry with an error.
    EXPECT_EQ(TestHttp(token).post("/storage/v1/object/sign/user-assets/" + me + "/missing.pdf",
                                   json({{"expiresIn", 60}})).status, 404);
    // A lifetime below zero is refused, not turned into a token that has already expired.
    EXPECT_EQ(TestHttp(token).post("/storage/v1/object/sign/user-assets/" + name, json({{"expiresIn", -5}})).status, 400);
}

TEST(StorageTransfer, MoveAndCopyFollowTheWriteRules)
{
    ZENTU_REQUIRE_BACKEND();
    const QString me = TestBackend::createUser();
    const QString stranger = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(me);
    const QString source = me + "/move/source.png";
    ASSERT_EQ(upload(token, source, "moving bytes").status, 200);
    // Both operations take the same body, so the word in the path is the only difference between a
    // move and a copy.
    auto transfer = [&](const char *what, const QString &from, const QString &to) {
        return TestHttp(token).post(QStringLiteral("/storage/v1/object/") + what,
                                    json({{"bucketId", "user-assets"}, {"sourceKey", from}, {"destinationKey", to}}));
    };

    const QString copy = me + "/move/copy.png";
    const TestReply copied = transfer("copy", source, copy);
    ASSERT_EQ(copied.status, 200) << copied.body.constData();
    // The returned key begins with the bucket, unlike the keys sent in the request.
    EXPECT_EQ(copied.json().object().value("Key").toString(), "user-assets/" + copy);
    EXPECT_EQ(TestHttp().get(publicPath(copy)).body, "moving bytes");
    EXPECT_EQ(transfer("copy", source, copy).status, 409) << "a copy never overwrites";

    const QString target = me + "/move/target.png";
    const TestReply moved = transfer("move", source, target);
    ASSERT_EQ(moved.status, 200) << moved.body.constData();
    EXPECT_EQ(TestHttp().get(publicPath(target)).body, "moving bytes");
    // After a move the old name must be gone, whereas the copy above left its source in place for
    // the next step.
    EXPECT_EQ(TestHttp().get(publicPath(source)).status, 404);

    // Into a stranger's folder, or from an object that does not exist.
    EXPECT_EQ(transfer("move", target, stranger + "/stolen.png").status, 403);
    EXPECT_EQ(transfer("copy", target, stranger + "/stolen.png").status, 403);
    // Neither refused transfer may leave a row under the stranger's id.
    EXPECT_EQ(objectRowsUnder(stranger), 0);
    // The destination is the user's own folder, so the missing source is what gives 404.
    EXPECT_EQ(transfer("move", me + "/move/none.png", me + "/move/x.png").status, 404);
    // A malformed destination is a bad request, 400, and not a question of rights, which would
    // give 403.
    EXPECT_EQ(transfer("move", target, "../escape.png").status, 400);
    // A bucket named "movies" is still one to upload into, not a move.
    EXPECT_NE(TestHttp(token).post("/storage/v1/object/movies", "{}").status, 200);
}

// Between buckets the file follows its row, and a change whose commit fails leaves both the
// rows and the files as they were.
TEST(StorageTransfer, FilesFollowTheRowsBetweenBuckets)
{
    ZENTU_REQUIRE_BACKEND();
    const QByteArray service = TestBackend::serviceRoleKey();
    // The service key is sent both as bearer and as apikey. Each call builds a new request, so
    // headers set for one do not carry over to the next.
    auto as = [&] { return TestHttp(service).header("apikey", service); };
    // A fresh bucket for every run keeps the count of files on disk at the end free of what
    // earlier runs left.
    const QString bucket = "moves-" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    ASSERT_EQ(as().post("/storage/v1/bucket", json({{"id", bucket}})).status, 200);
    // Without hyphens the id is plain hex, so it can be part of the SQL names below without
    // quoting. It also marks this test's objects among all others.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128);
    // The content of each object is its own name, so reading it back also tells which file was
    // served.
    auto put = [&](const QString &name) {
        return as().header("Content-Type", "text/plain").post("/storage/v1/object/" + bucket + "/" + name, name.toUtf8());
    };
    auto transfer = [&](const char *what, const QString &from, const QString &toBucket, const QString &to) {
        return as().post(QStringLiteral("/storage/v1/object/") + what,
                         json({{"bucketId", bucket}, {"sourceKey", from}, {"destinationBucket", toBucket},
                               {"destinationKey", to}}));
    };
    auto read = [&](const QString &inBucket, const QString &name) {
        return as().get("/storage/v1/object/" + inBucket + "/" + name);
    };
    const QString other = bucket + "-b";
    ASSERT_EQ(as().post("/storage/v1/bucket", json({{"id", other}})).status, 200);

    const QString kept = tag + "/moved.txt";
    ASSERT_EQ(put(kept).status, 200);
    // The name stays the same and only the bucket changes, so the file must be found by the new
    // bucket and no longer by the old one.
    const TestReply moved = transfer("move", kept, other, kept);
    ASSERT_EQ(moved.status, 200) << moved.body.constData();
    EXPECT_EQ(read(other, kept).body, kept.toUtf8());
    EXPECT_NE(read(bucket, kept).status, 200);

    // A check that only runs at commit refuses these names.
    const std::unique_ptr<PgConnection> admin = TestBackend::admin();
    const QByteArray fn = "public.refuse_" + tag.toUtf8();
    // The pattern limits the refusal to names with "/refused-" in them, so other uploads on the
    // same database go on working. The return value of a trigger that runs after the change is
    // ignored, hence NULL.
    admin->exec("CREATE FUNCTION " + fn + "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "IF NEW.name LIKE '%/refused-%' THEN RAISE EXCEPTION 'refused at commit'; END IF; RETURN NULL; END $$");
    // INITIALLY DEFERRED is the point: the insert or update itself succeeds and the exception
    // comes at commit, when the row change has already looked fine to the backend. An immediate
    // trigger would fail earlier and leave that late path untested.
    admin->exec("CREATE CONSTRAINT TRIGGER refuse_" + tag.toUtf8() + " AFTER INSERT OR UPDATE ON storage.objects "
                "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION " + fn + "()");
    const QString source = tag + "/source.txt";
    ASSERT_EQ(put(source).status, 200);
    // Any error status will do, since what counts is the state left behind, checked below.
    EXPECT_GE(transfer("move", source, other, tag + "/refused-move.txt").status, 400);
    EXPECT_GE(transfer("copy", source, other, tag + "/refused-copy.txt").status, 400);
    // The trigger goes first because PostgreSQL refuses to drop a function that a trigger still
    // uses.
    admin->exec("DROP TRIGGER refuse_" + tag.toUtf8() + " ON storage.objects");
    admin->exec("DROP FUNCTION " + fn + "()");

    EXPECT_EQ(read(bucket, source).body, source.toUtf8()) << "the refused move left the file in place";
    // There is one result row for each bucket that holds a name with this tag: source.txt in the
    // first, moved.txt in the second. Had the refused move gone through, the first bucket would be
    // missing.
    const PgResult rows = admin->exec("SELECT bucket_id, count(*) FROM storage.objects WHERE name LIKE $1 GROUP BY 1",
                                      {(tag + "/%").toUtf8()});
    ASSERT_EQ(rows.rows(), 2);
    // Every file on disk under the two buckets belongs to a row: the refused copy left none.
    int files = 0;
    // The count looks straight into the backend's data folder and goes through subfolders, because
    // objects are not stored directly under the bucket's folder.
    for (const QString &b : {bucket, other})
        for (QDirIterator it(QDir(TestBackend::dataDir()).filePath("storage/" + b), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext(); it.next())
            ++files;
    // The two are moved.txt in the second bucket and source.txt in the first; a file left by the
    // refused copy would make three.
    EXPECT_EQ(files, 2);
}

TEST(StorageBuckets, OnlyTheServiceRoleChangesThem)
{
    ZENTU_REQUIRE_BACKEND();
    const QByteArray service = TestBackend::serviceRoleKey();
    const QString me = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(me);
    const QString id = "docs-" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    auto as = [](const QByteArray &key) { return TestHttp(key).header("apikey", key); };

    // The user's refused request names the same id that the service role creates next. That
    // creation would end in 409 if this one had left a bucket behind.
    EXPECT_EQ(TestHttp(token).post("/storage/v1/bucket", json({{"id", id}})).status, 403);
    // The limit is given as text with a unit and the types as a pattern; the checks below show how
    // each is kept. No name is sent, so the id serves as the name.
    const TestReply created = as(service).post("/storage/v1/bucket",
        json({{"id", id}, {"public", false}, {"file_size_limit", "1KB"}, {"allowed_mime_types", QJsonArray{"text/*"}}}));
    ASSERT_EQ(created.status, 200) << created.body.constData();
    EXPECT_EQ(created.json().object().value("name").toString(), id);
    EXPECT_EQ(as(service).post("/storage/v1/bucket", json({{"id", id}})).status, 409);
    EXPECT_EQ(as(service).post("/storage/v1/bucket", json({{"id", "Bad Name"}})).status, 400);

    const QJsonObject bucket = as(service).get("/storage/v1/bucket/" + id).json().object();
    // "1KB" is stored as the number 1024, not 1000.
    EXPECT_EQ(bucket.value("file_size_limit").toInteger(), 1024);
    EXPECT_EQ(bucket.value("allowed_mime_types").toArray(), QJsonArray{"text/*"});
    EXPECT_FALSE(bucket.value("public").toBool());
    bool listed = false;
    // The search may return other buckets too, so the loop looks for the exact id.
    for (const QJsonValue &entry : as(service).get("/storage/v1/bucket?search=" + id).json().array())
        listed |= entry.toObject().value("id").toString() == id;
    EXPECT_TRUE(listed);

    // The bucket's limits hold for uploads; the service role writes any name.
    auto put = [&](const QString &name, const QByteArray &bytes, const QByteArray &type) {
        // The type is set for each call because the bucket's allowed types are checked against it.
        return as(service).header("Content-Type", type).post("/storage/v1/object/" + id + "/" + name, bytes);
    };
    EXPECT_EQ(put("note.txt", "hello", "text/plain").status, 200);
    EXPECT_EQ(put("pic.png", "png", "image/png").status, 415);
    // Here the type is allowed and 2048 bytes exceed 1024, which gives 413.
    EXPECT_EQ(put("big.txt", QByteArray(2048, 'x'), "text/plain").status, 413);
    // A private bucket shows nothing to a user without rights to its names.
    EXPECT_EQ(TestHttp(token).post("/storage/v1/object/list/" + id, "{}").json().array().size(), 0);

    EXPECT_EQ(TestHttp(token).request("PUT", "/storage/v1/bucket/" + id, json({{"public", true}})).status, 403);
    // A default QJsonValue is sent as null, which removes the limit. That differs from leaving the
    // field out, as with the allowed types, which must stay as they were.
    ASSERT_EQ(as(service).request("PUT", "/storage/v1/bucket/" + id,
                                  json({{"public", true}, {"file_size_limit", QJsonValue()}})).status, 200);
    const QJsonObject updated = as(service).get("/storage/v1/bucket/" + id).json().object();
    EXPECT_TRUE(updated.value("public").toBool());
    EXPECT_TRUE(updated.value("file_size_limit").isNull());
    EXPECT_EQ(updated.value("allowed_mime_types").toArray(), QJsonArray{"text/*"}) << "left out means unchanged";

    // note.txt is still inside, and a bucket that holds objects cannot be deleted even by the
    // service role.
    EXPECT_EQ(as(service).request("DELETE", "/storage/v1/bucket/" + id).status, 409) << "not empty";
    EXPECT_EQ(as(service).post("/storage/v1/bucket/" + id + "/empty", "{}").status, 200);
    // The bucket has been public since the update, so 404 means that the file is gone and not that
    // it is hidden.
    EXPECT_EQ(TestHttp().get("/storage/v1/object/public/" + id + "/note.txt").status, 404);
    // The bucket is empty by now, so this refusal is about the role and not about the content; the
    // service role's request right after succeeds.
    EXPECT_EQ(TestHttp(token).request("DELETE", "/storage/v1/bucket/" + id).status, 403);
    EXPECT_EQ(as(service).request("DELETE", "/storage/v1/bucket/" + id).status, 200);
    EXPECT_EQ(as(service).get("/storage/v1/bucket/" + id).status, 404);
}

} // namespace
