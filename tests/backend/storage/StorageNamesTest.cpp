// Hostile object names sent over HTTP: each is refused with a clear 400 and nothing is written.
#include "StorageFixture.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace StorageFixture;

namespace {

TEST(StorageNames, HostileNamesAreRefusedAndNothingIsWritten)
{
    ZENTU_REQUIRE_BACKEND();
    const QString user = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(user);
    // What follows "/storage/v1/object/user-assets/" on the wire; {u} is the user's own id,
    // so only the name rule can refuse these.
    const char *paths[] = {
        "{u}/../{u}-escape.png",
        "{u}/%2E%2E/%2E%2E/escape.png",
        "{u}/..%2F..%2Fescape.png",
        "{u}%2F..%2F..%2Fescape.png",
        "/{u}/leading-slash.png",
        "%2F{u}/encoded-leading-slash.png",
        "{u}/back%5Cslash.png",
        "{u}%5C..%5C..%5Cescape.png",
        "{u}/nul%00byte.png",
        "{u}/new%0Aline.png",
        "{u}/carriage%0Dreturn.png",
        "{u}/del%7Fchar.png",
        "{u}/c1%C2%85control.png",
        "{u}/bad%C3%28utf8.png",
        "{u}//empty-folder.png",
        "{u}/./dot-folder.png",
        "{u}/trailing-slash/",
        "",
    };
    const QString tooLong = user + "/" + QString(1100, u'x') + ".png";

    QStringList wire;
    for (const char *path : paths)
        wire << QString::fromLatin1(path).replace("{u}", user);
    wire << tooLong;
    for (const QString &path : wire) {
        SCOPED_TRACE(path.left(120).toStdString());
        const TestReply reply = rawRequest("POST", "/storage/v1/object/user-assets/" + path.toUtf8(), token,
                                           "hostile bytes");
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        const QJsonObject error = reply.json().object();
        EXPECT_EQ(error.value("statusCode").toString(), "400");
        EXPECT_EQ(error.value("error").toString(), "InvalidKey");
        EXPECT_TRUE(error.value("message").toString().startsWith("Invalid key: "));

        // The same name is refused for reading as well.
        EXPECT_EQ(rawRequest("GET", "/storage/v1/object/public/user-assets/" + path.toUtf8(), {}).status, 400);
    }
    EXPECT_EQ(objectRowsUnder(user), 0);
    auto db = TestBackend::admin();
    EXPECT_EQ(db->exec("SELECT count(*) FROM storage.objects WHERE name LIKE '%escape%' OR name LIKE '%..%'")
                  .text(0, 0)
                  .toInt(),
              0);
}

TEST(StorageNames, BucketPartOfThePathIsChecked)
{
    ZENTU_REQUIRE_BACKEND();
    const QString user = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(user);
    // A malformed bucket is an unknown bucket; a slash smuggled into it shifts the rest into the name.
    const std::pair<QString, int> cases[] = {
        {"..", 404}, {"%2E%2E", 404}, {"USER-ASSETS", 404}, {"user-assets%00", 404}, {"user-assets%2F..", 400},
    };
    for (const auto &[bucket, status] : cases) {
        const TestReply reply =
            rawRequest("POST", ("/storage/v1/object/" + bucket + "/" + user + "/x.png").toUtf8(), token, "x");
        EXPECT_EQ(reply.status, status) << bucket.toStdString() << " " << reply.body.toStdString();
    }
    EXPECT_EQ(objectRowsUnder(user), 0);
}

} // namespace
