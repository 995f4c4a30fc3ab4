// Upload, replace and read of objects over HTTP, as the official client calls them.
#include "StorageFixture.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

using namespace StorageFixture;

namespace {

// Makes a PNG signature and the start of an IHDR chunk, followed by `size` fill bytes; it is not a
// decodable image. The length 16 must be given because the literal holds zero bytes, at which a
// plain C string would end. By default the result is 2064 bytes.
QByteArray pngLike(char fill, int size = 2048)
{
    return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(size, fill);
}

TEST(StorageUpload, UploadReplaceAndPublicRead)
{
    ZENTU_REQUIRE_BACKEND();
    const QString user = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(user);
    const QString name = user + "/hero/hero_1734180000000.png";

    const QByteArray first = pngLike('a');
    const TestReply created = upload(token, name, first);
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    const QJsonObject answer = created.json().object();
    EXPECT_EQ(answer.value("Key").toString(), "user-assets/" + name);
    const QString id = answer.value("Id").toString();
    // fromString gives a null UUID for text that is not one, so this checks the form of the id.
    EXPECT_FALSE(QUuid::fromString(id).isNull());

    auto db = TestBackend::admin();
    // Reads the row directly, to show that the owner comes from the token and that size, type and
    // cache header were stored as sent.
    const PgResult row = db->exec("SELECT id, owner, size, content_type, cache_control FROM storage.objects "
                                  "WHERE bucket_id = 'user-assets' AND name = $1", {name.toUtf8()});
    ASSERT_EQ(row.rows(), 1);
    EXPECT_EQ(row.text(0, 0), id);
    EXPECT_EQ(row.text(0, 1), user);
    EXPECT_EQ(row.text(0, 2).toLongLong(), first.size());
    EXPECT_EQ(row.text(0, 3), "image/png");
    EXPECT_EQ(row.text(0, 4), "max-age=3600");

    // The public address needs no key at all.
    const TestReply read = TestHttp().header("apikey", "").get(publicPath(name));
    ASSERT_EQ(read.status, 200) << read.body.toStdString();
    EXPECT_EQ(read.body, first);
    EXPECT_EQ(read.header("Content-Type"), "image/png");
    EXPECT_EQ(read.header("Cache-Control"), "max-age=3600");
    EXPECT_EQ(read.header("X-Content-Type-Options"), "nosniff");
    const QByteArray eTag = read.header("ETag");
    EXPECT_FALSE(eTag.isEmpty());
    // Sending the ETag back must answer 304, so a client with a current copy need not load the
    // bytes again.
    EXPECT_EQ(TestHttp().header("If-None-Match", eTag).get(publicPath(name)).status, 304);

    // A plain upload never overwrites.
    const TestReply duplicate = upload(token, name, pngLike('b'));
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.json().object().value("error").toString(), "Duplicate");
    EXPECT_EQ(TestHttp().get(publicPath(name)).body, first);

    // x-upsert replaces: still one row of that name, with new bytes and type.
    const QByteArray second = pngLike('c', 10);
    const TestReply upserted = upload(token, name, second, "image/jpeg", true);
    ASSERT_EQ(upserted.status, 200) << upserted.body.toStdString();
    EXPECT_EQ(objectRows(name), 1);
    const TestReply reread = TestHttp().get(publicPath(name));
    EXPECT_EQ(reread.body, second);
    EXPECT_EQ(reread.header("Content-Type"), "image/jpeg");
    // The ETag must change with the bytes, or a client holding the old one would be told that its
    // copy is still current.
    EXPECT_NE(reread.header("ETag"), eTag);

    // PUT replaces too; a replaced object is still one row.
    const QByteArray third = "third version";
    // The `false` here is not sent, as upload() leaves x-upsert out for PUT: the method alone asks
    // for the replacement. The type also carries a parameter, which must be accepted.
    ASSERT_EQ(upload(token, name, third, "text/plain;charset=UTF-8", false, "PUT").status, 200);
    EXPECT_EQ(TestHttp().get(publicPath(name)).body, third);
    EXPECT_EQ(objectRows(name), 1);

    // Reading with the caller's rights answers the same bytes.
    const TestReply download = TestHttp(token).get(objectPath(name));
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, third);
}

// A replacement whose commit fails leaves the object as it was, bytes and all; one that
// commits leaves no file of the old bytes behind.
TEST(StorageUpload, AReplacementThatIsNotCommittedKeepsTheOldBytes)
{
    ZENTU_REQUIRE_BACKEND();
    const QString user = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(user);
    const QString name = user + "/banner/banner.png";
    const TestReply created = upload(token, name, pngLike('o'));
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    // Kept to find the old file on disk at the end of the test.
    const QString oldId = created.json().object().value("Id").toString();
    const QByteArray oldTag = TestHttp().get(publicPath(name)).header("ETag");

    // A check that only runs at commit refuses JPEGs.
    const QByteArray tag = QUuid::createUuid().toString(QUuid::Id128).left(12).toUtf8();
    auto admin = TestBackend::admin();
    // Refuses only JPEGs under this user's folder, so other uploads to the same table pass. The
    // NULL it returns otherwise has no effect in an AFTER trigger.
    admin->exec("CREATE FUNCTION public.refuse_" + tag + "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "IF NEW.content_type = 'image/jpeg' AND NEW.name LIKE '" + user.toUtf8() + "/%' THEN "
                "RAISE EXCEPTION 'refused at commit'; END IF; RETURN NULL; END $$");
    // Being initially deferred, the check lets the INSERT or UPDATE itself succeed and raises its
    // error at COMMIT. A server that gave up the old bytes before the commit would lose them here.
    admin->exec("CREATE CONSTRAINT TRIGGER refuse_" + tag + " AFTER INSERT OR UPDATE ON storage.objects "
                "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.refuse_" + tag + "()");
    const QByteArray refusedBytes = pngLike('n') + tag;
    const TestReply refused = upload(token, name, refusedBytes, "image/jpeg", true);
    // The trigger goes first, since PostgreSQL will not drop a function that a trigger still
    // depends on. Both are dropped before the checks, so no failed check can leave them in the
    // database.
    admin->exec("DROP TRIGGER refuse_" + tag + " ON storage.objects");
    admin->exec("DROP FUNCTION public.refuse_" + tag + "()");
    EXPECT_GE(refused.status, 400);
    const TestReply kept = TestHttp().get(publicPath(name));
    EXPECT_EQ(kept.body, pngLike('o'));
    // An unchanged ETag and type, together with the bytes, show that the old object is served as
    // before and not as a mixture of both versions.
    EXPECT_EQ(kept.header("ETag"), oldTag);
    EXPECT_EQ(kept.header("Content-Type"), "image/png");
    // Nor is the refused upload's file left behind.
    QDirIterator stored(QDir(TestBackend::dataDir()).filePath("storage/user-assets"), QDir::Files,
                        QDirIterator::Subdirectories);
    // The refused upload returned no id to look up, so the whole bucket folder is searched for its
    // bytes.
    while (stored.hasNext()) {
        QFile file(stored.next());
        // Comparing sizes first avoids reading unrelated files; the refused upload has 16 + 2048 +
        // 12 = 2076 bytes.
        if (file.size() == refusedBytes.size() && file.open(QIODevice::ReadOnly))
            EXPECT_NE(file.readAll(), refusedBytes) << "left behind: " << file.fileName().toStdString();
    }

    // A PNG by PUT with the trigger gone, so this replacement can commit.
    const TestReply replaced = upload(token, name, pngLike('r'), "image/png", false, "PUT");
    ASSERT_EQ(replaced.status, 200) << replaced.body.toStdString();
    EXPECT_EQ(TestHttp().get(publicPath(name)).body, pngLike('r'));
    const QString oldFile = QDir(TestBackend::dataDir()).filePath("storage/user-assets/" + oldId.left(2) + "/" + oldId);
    // The old file may outlive the answer for a while, so its removal is awaited for up to 15 s.
    QDeadlineTimer deadline(15000);
    while (QFile::exists(oldFile) && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(QFile::exists(oldFile)) << "the replaced bytes' file is removed once the replacement committed";
}

TEST(StorageUpload, MultipartFormAsBrowsersSendIt)
{
    ZENTU_REQUIRE_BACKEND();
    const QString user = TestBackend::createUser();
    const QString name = user + "/items/42_1734180000000.webp";
    // The file holds "------b0undaryX" on a line of its own, which is the form's delimiter plus
    // one letter. A parser that matches only the beginning would cut the file there. The 33 counts
    // the literal with its zero bytes; with 500 more the file has 533 bytes.
    const QByteArray file = QByteArray("RIFF\0\0\0\0WEBP\r\n------b0undaryX\r\n\r\n", 33) + QByteArray(500, '\0');
    // The delimiter is "--" followed by the boundary "----b0undary", which makes six dashes. The
    // file part has an empty field name, so the server has to recognise it without one.
    const QByteArray body = "------b0undary\r\n"
                            "Content-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
                            "------b0undary\r\n"
                            "Content-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                            "Content-Type: image/webp\r\n\r\n"
                            + file + "\r\n------b0undary--\r\n";
    // Built by hand because upload() sends the file itself as the body, with its own Cache-Control
    // header.
    const TestReply reply = TestHttp(TestBackend::tokenFor(user))
                                .header("Content-Type", "multipart/form-data; boundary=----b0undary")
                                .header("x-upsert", "false")
                                .post(objectPath(name), body);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const TestReply read = TestHttp().get(publicPath(name));
    EXPECT_EQ(read.body, file);
    EXPECT_EQ(read.header("Content-Type"), "image/webp");
    // The form field held just "3600"; the server has to turn it into a full header value.
    EXPECT_EQ(read.header("Cache-Control"), "max-age=3600");

    // The body opens with the delimiter but has no complete part and no closing delimiter, so no
    // file can be taken from it.
    const TestReply noFile = TestHttp(TestBackend::tokenFor(user))
                                 .header("Content-Type", "multipart/form-data; boundary=zz")
                                 .post(objectPath(user + "/items/nofile.png"), "--zz\r\nbroken");
    EXPECT_EQ(noFile.status, 400);
    EXPECT_EQ(objectRows(user + "/items/nofile.png"), 0);
}

TEST(StorageUpload, MissingObjectsBucketsAndBadTokensAreClearErrors)
{
    ZENTU_REQUIRE_BACKEND();
    const QString user = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(user);

    const TestReply missing = TestHttp().get(publicPath(user + "/nothing-here.png"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.json().object().value("statusCode").toString(), "404");
    EXPECT_EQ(missing.json().object().value("message").toString(), "Object not found");

    // The address is written out because objectPath() always names the user-assets bucket.
    const TestReply noBucket = TestHttp(token).header("Content-Type", "image/png")
                                   .post("/storage/v1/object/no-such-bucket/" + user + "/x.png", "x");
    EXPECT_EQ(noBucket.status, 404);
    EXPECT_EQ(noBucket.json().object().value("message").toString(), "Bucket not found");

    const TestReply expired = upload(TestBackend::tokenFor(user, {}, "authenticated", -600), user + "/x.png", "x");
    EXPECT_EQ(expired.status, 403);
    // Only the last two characters differ from the valid token, so its readable part still names a
    // real user and must not be enough.
    const TestReply forged = upload(token.chopped(2) + "xx", user + "/x.png", "x");
    EXPECT_EQ(forged.status, 403);
    // The token is valid here, so the 415 can only come from the content type.
    const TestReply badType = upload(token, user + "/x.png", "x", "not a type");
    EXPECT_EQ(badType.status, 415);
    // The three refused uploads share this name, so one count covers them together.
    EXPECT_EQ(objectRows(user + "/x.png"), 0);
}

} // namespace
