// File storage against the real local server: upload, replace, public address, refusals.
#include "ClientTestSupport.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <gtest/gtest.h>

namespace {

using ClientTest::await;

TEST(ClientStorage, UploadReplaceAndReadBackThroughThePublicAddress)
{
    ZENTU_REQUIRE_BACKEND();
    const ClientTest::TestUser user = ClientTest::createPasswordUser("files");
    QTemporaryDir dir;
    auto client = ClientTest::makeClient(dir);
    await(client->auth().signInWithPassword(user.email, ClientTest::TestUser::password()));

    // The path starts with the user's own id, the prefix this user may write to. The space in the
    // file name makes both the upload and the public address deal with a character that URLs must
    // encode.
    const QString name = user.id + "/banner image.png";
    const QJsonObject uploaded = await(client->storage().upload("user-assets", name, "first", "image/png"));
    EXPECT_FALSE(uploaded.isEmpty());

    // Without upsert an existing object stays; with it, it is replaced.
    try {
        await(client->storage().upload("user-assets", name, "second", "image/png"));
        ADD_FAILURE() << "an existing object was replaced without upsert";
    } catch (const BackendError &error) {
        // Only the range is checked, so any client or server error status counts as a refusal
        // here.
        EXPECT_GE(error.status(), 400);
        EXPECT_FALSE(error.message().isEmpty());
    }
    // The last argument turns upsert on. The final read must then find "second" where the first
    // upload wrote "first".
    await(client->storage().upload("user-assets", name, "second", "image/png", true));

    const QString address = client->storage().publicUrl("user-assets", name);
    EXPECT_TRUE(address.startsWith(TestBackend::url() + "/storage/v1/object/public/user-assets/"));
    // TestHttp is given the path alone, so the base address is cut off; the check above has made
    // sure the address starts with it. The read does not go through the signed-in client.
    const TestReply read = TestHttp().get(address.mid(TestBackend::url().size()));
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.body, "second");
    EXPECT_EQ(read.header("content-type"), "image/png");

    // Another user's prefix is refused with the server's message.
    try {
        // The path begins with a newly created user's id while the session is still the first
        // user's, so the storage policy has to refuse it with 403.
        await(client->storage().upload("user-assets", TestBackend::createUser() + "/x.png", "x", "image/png"));
        ADD_FAILURE() << "a foreign prefix was accepted";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.status(), 403);
        EXPECT_EQ(error.message(), "new row violates row-level security policy");
    }
}

} // namespace
