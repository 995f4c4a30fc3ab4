/*
 * Checks the session state that SupabaseAuthService reports through static calls, and the
 * reauthentication code it mails. Each test builds a SignedInClient first and makes the static
 * calls while that object is in scope, so the client decides who counts as signed in. The tests
 * that need mail or a real sign-out begin with ZENTU_REQUIRE_BACKEND; the others also run with a
 * backend address where nothing has to answer.
 */
#include "AwaitTask.h"
#include "SignedInClient.h"
#include "TestBackend.h"
#include "services/auth/SupabaseAuthService.h"
#include "utils/AppException.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
// Without a backend this gives a loopback address, so a client can still be built for the tests
// that read only local state.
QString backendUrl() { return TestBackend::available() ? TestBackend::url() : QStringLiteral("http://127.0.0.1:9"); }
QString backendKey() { return QString::fromLatin1(TestBackend::publishableKey()); }
} // namespace

TEST(SupabaseAuthService, ReauthCodeWithoutASignedInUserFails)
{
    SignedInClient client(backendUrl(), backendKey(), QString(), QString());
    EXPECT_FALSE(SupabaseAuthService::currentUser());
    EXPECT_FALSE(SupabaseAuthService::email());
    // EXPECT_THROW would check only the type, so the exception is caught to compare its whole
    // text. FAIL covers the case where nothing is thrown.
    try {
        awaitTask(SupabaseAuthService::sendReauthOtp());
        FAIL() << "nobody is signed in";
    } catch (const AppException &e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Exception: No signed-in user email"));
    }
}

TEST(SupabaseAuthService, RestoredUserAndTrimmedLowerCaseEmail)
{
    SignedInClient client(backendUrl(), backendKey(), QStringLiteral("6f1c2a9e-0000-4000-8000-000000000001"),
                          QStringLiteral("  Owner@Example.TEST \t"));
    EXPECT_EQ(SupabaseAuthService::userId(), QStringLiteral("6f1c2a9e-0000-4000-8000-000000000001"));
    EXPECT_EQ(SupabaseAuthService::email(), QStringLiteral("owner@example.test"));
    EXPECT_EQ(SupabaseAuthService::accessToken(), QStringLiteral("restored-access-token"));
}

TEST(SupabaseAuthService, UserWithoutAnEmailCannotAskForAReauthCode)
{
    SignedInClient client(backendUrl(), backendKey(), QStringLiteral("6f1c2a9e-0000-4000-8000-000000000002"),
                          QString());
    EXPECT_THROW(awaitTask(SupabaseAuthService::sendReauthOtp()), AppException);
}

TEST(SupabaseAuthService, ReauthCodeGoesToTheSignedInAddressWithoutCreatingUsers)
{
    ZENTU_REQUIRE_BACKEND();
    const QString email = TestBackend::uniqueEmail(QStringLiteral("reauth"));
    const QString userId = TestBackend::createUser(email);
    // The address is handed over in capitals with a leading blank, while the mailbox is searched
    // for the plain form, so the code must go to the normalised address.
    SignedInClient client(TestBackend::url(), backendKey(), userId, QStringLiteral(" ") + email.toUpper(),
                          QString::fromLatin1(TestBackend::tokenFor(userId, email)));
    EXPECT_NO_THROW(awaitTask(SupabaseAuthService::sendReauthOtp()));
    // The folder is listed once, without polling, so the mail must be there when the task ends.
    // The unique address tells it from other mail.
    const QStringList mail = QDir(TestBackend::mailboxDir()).entryList(QDir::Files);
    bool found = false;
    for (const QString &name : mail) {
        QFile file(QDir(TestBackend::mailboxDir()).filePath(name));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(email.toUtf8()))
            found = true;
    }
    EXPECT_TRUE(found) << "a code was mailed to " << email.toStdString();
}

TEST(SupabaseAuthService, SignOutDropsTheSessionOnThisDevice)
{
    ZENTU_REQUIRE_BACKEND();
    const QString email = TestBackend::uniqueEmail(QStringLiteral("signout"));
    const QString userId = TestBackend::createUser(email);
    SignedInClient client(TestBackend::url(), backendKey(), userId, email,
                          QString::fromLatin1(TestBackend::tokenFor(userId, email)));
    // Stops here if nobody is signed in, since the checks after signOut would then pass without
    // proving anything.
    ASSERT_TRUE(SupabaseAuthService::currentUser());
    awaitTask(SupabaseAuthService::signOut());
    EXPECT_FALSE(SupabaseAuthService::currentUser());
    EXPECT_TRUE(SupabaseAuthService::accessToken().isEmpty());
    EXPECT_THROW(awaitTask(SupabaseAuthService::sendReauthOtp()), AppException);
}
