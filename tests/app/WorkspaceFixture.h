#pragma once

// A fresh signed-in user against the local backend, a screen stack of 1280x720 on screen, and
// the small steps the workspace tests share (creating a business, inviting and joining).
#include "AuthGate.h"
#include "AwaitTask.h"
#include "SignedInClient.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "desktop/DesktopShell.h"
#include "services/team/TeamService.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

struct TestUser {
    QString id;
    QString email;
    QByteArray token;
};

class WorkspaceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestBackend::available())
            GTEST_SKIP() << "needs the local backend: run through ./test.sh";
        qputenv("ZENTU_API_URL", (TestBackend::url() + QStringLiteral("/api/v1")).toUtf8());
        TeamService::stopListening();
        TeamService::clearPersistedState();
        AuthGate::followSession();
        host.emplace();
        host->resize(1280, 720);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&*host)) << "the test window never became active";
    }

    void TearDown() override
    {
        TeamService::stopListening();
        TeamService::clearPersistedState();
        host.reset();
        settleEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        client.reset();
    }

    static QString key() { return QString::fromLatin1(TestBackend::publishableKey()); }

    TestUser newUser(const QString &tag)
    {
        TestUser user;
        user.email = TestBackend::uniqueEmail(tag);
        user.id = TestBackend::createUser(user.email);
        user.token = TestBackend::tokenFor(user.id, user.email);
        return user;
    }

    // The backend client now holds `user`'s session, as after a restart of a signed-in app.
    void signIn(const TestUser &user, const QString &url = {})
    {
        TeamService::stopListening();
        TeamService::clearPersistedState();
        client.reset();
        client.emplace(url.isEmpty() ? TestBackend::url() : url, key(), user.id, user.email,
                       QString::fromLatin1(user.token));
    }

    QString createBusiness(const QString &name)
    {
        awaitTask(TeamService::createBusiness(name));
        return TeamService::activeBusinessId();
    }

    // Signed in as the owner of the active business: an invitation for `email`; answers its code.
    QString invite(const QString &email, const QStringList &permissions, const QString &name = QStringLiteral("Ravi"))
    {
        const TeamMember member = awaitTask(TeamService::addTeamMember(name, email, permissions, false));
        return member.inviteCode.value_or(QString());
    }

    // `member` signed in, a member of a new business of a new owner with `permissions`.
    void signInAsMember(const TestUser &member, const QStringList &permissions,
                        const QString &businessName = QStringLiteral("Gupta Stores"))
    {
        const TestUser owner = newUser(QStringLiteral("owner"));
        signIn(owner);
        createBusiness(businessName);
        const QString code = invite(member.email, permissions);
        signIn(member);
        const QJsonObject answer = awaitTask(TeamService::joinTeamByCode(code));
        ASSERT_TRUE(answer.value(QStringLiteral("success")).toBool());
        awaitTask(TeamService::loadContext());
    }

    // Opens the start gate and answers the page it settles on.
    QWidget *openGate()
    {
        Navigator::replaceStack(new AuthGate);
        return settledPage();
    }

    QWidget *settledPage()
    {
        QWidget *page = nullptr;
        const bool settled = waitUntil([&] {
            page = currentPage();
            return page && page->objectName() != QLatin1String("AuthGateLoading");
        }, 20000);
        EXPECT_TRUE(settled) << "the start gate was still loading after 20 s";
        return page;
    }

    // The screen on top, looking through the start gate to the page it shows.
    static QWidget *currentPage()
    {
        QWidget *top = Navigator::top();
        if (auto *gate = qobject_cast<AuthGate *>(top))
            return gate->currentPage();
        return top;
    }

    static QString pageName() { return currentPage() ? currentPage()->objectName() : QString(); }

    QString barText() { return MessageBar::currentText(host.operator->()); }

    // The code of the last mail to `email` (six digits on a line of their own).
    static QString mailedCode(const QString &email)
    {
        const QDir box(TestBackend::mailboxDir());
        const QStringList names = box.entryList({QStringLiteral("*") + email.toLower() + QStringLiteral(".eml")},
                                                QDir::Files, QDir::Name);
        if (names.isEmpty())
            return {};
        QFile file(box.filePath(names.last()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression code(QStringLiteral(R"(^\s+(\d{6})\s*$)"), QRegularExpression::MultilineOption);
        return code.match(QString::fromUtf8(file.readAll())).captured(1);
    }

    // Saves what the screen shows when ZENTU_SCREENSHOT_DIR names a folder.
    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("ZENTU_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        settleEvents();
        // The desktop frame slides a new page in: the picture is taken once it stands still.
        EXPECT_TRUE(waitUntil([&] {
            const auto frames = host->findChildren<DesktopShell *>();
            return std::none_of(frames.begin(), frames.end(), [](DesktopShell *f) { return f->isAnimating(); });
        }, 5000));
        host->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    std::optional<NavigatorHost> host;
    std::optional<SignedInClient> client;
};
