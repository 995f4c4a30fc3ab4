// The URL-launcher plugin over its channel: which links it takes, and how xdg-open's verdict
// becomes the answer (a stand-in xdg-open on PATH plays the desktop).
#include "AwaitTask.h"
#include "NativePlugins.h"
#include "UrlLauncherPlugin.h"

#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "engine/MethodChannel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the plugin either with an opener set by the test or with a script found through PATH. Both
// outlive a single test unless they are put back.
class UrlLauncher : public ::testing::Test {
protected:
    UrlLauncher() { NativePlugins::registerAll(&engine); }
    // The opener is static and PATH belongs to the whole process, so both are restored for the
    // tests that follow.
    ~UrlLauncher() override
    {
        UrlLauncherPlugin::setOpenerForTesting({});
        qputenv("PATH", path);
    }

    // Takes a QVariant, not a string, so that a test can also send a number as the link.
    QVariant launch(const QVariant &url)
    {
        return awaitTask(channel.invoke(QStringLiteral("launch"), QVariantMap{{"url", url}}));
    }

    // An xdg-open that writes the link it got to `seen` and exits with `code`.
    void putDesktopOpener(int code)
    {
        const QString script = folder.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // printf '%s' adds no newline, so seen() can be compared with the link exactly.
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                       .arg(folder.filePath(QStringLiteral("seen")))
                       .arg(code)
                       .toUtf8());
        // Closed before it is run: Linux won't execute a file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // PATH is replaced, not extended, so the machine's own xdg-open can't be reached. The
        // script still runs, since it names /bin/sh in full.
        qputenv("PATH", folder.path().toUtf8());
    }
    QString seen() const
    {
        QFile file(folder.filePath(QStringLiteral("seen")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    EngineView view;
    Engine engine{EngineProject{}, &view};
    MethodChannel channel{engine.appMessenger(), QString::fromLatin1(UrlLauncherPlugin::kChannel)};
    QTemporaryDir folder;
    // Read while the fixture is being built, before a test can change PATH.
    const QByteArray path = qgetenv("PATH");
};

TEST_F(UrlLauncher, RefusesWhatIsNotAWebTelephoneOrMailLink)
{
    bool opened = false;
    // Would accept any link, so a refusal can only come from the plugin's own check, and `opened`
    // shows whether a link got past it.
    UrlLauncherPlugin::setOpenerForTesting([&](const QUrl &, std::function<void(bool)> done) {
        opened = true;
        done(true);
    });
    // Two schemes that are not taken, a link without a scheme, an empty one, a value that is not
    // text and a host with a space in it.
    for (const QVariant &url : {QVariant("file:///etc/passwd"), QVariant("javascript:alert(1)"), QVariant("wa.me/9190"),
                                QVariant(""), QVariant(42), QVariant("https://exa mple.com/")}) {
        SCOPED_TRACE(url.toString().toStdString());
        // A refusal arrives as an exception out of launch(), so returning normally is the failure.
        try {
            launch(url);
            ADD_FAILURE() << "taken";
        } catch (const PlatformException &failure) {
            EXPECT_EQ(failure.error().code, "invalid-argument");
        }
    }
    EXPECT_FALSE(opened);
}

TEST_F(UrlLauncher, AnswersWhetherTheDesktopsProgramTookTheLink)
{
    ASSERT_TRUE(folder.isValid());
    // The escapes for spaces, the comma and the rupee sign must reach the program unchanged, not
    // decoded or escaped twice.
    const QString link = QStringLiteral("https://wa.me/919876543210?text=Hi%20Asha%2C%20%E2%82%B9100");
    putDesktopOpener(0);
    EXPECT_EQ(launch(link), QVariant(true));
    EXPECT_EQ(seen(), link);

    // xdg-open says no program takes the link.
    putDesktopOpener(3);
    // A link that no program takes is answered with false and not with an error, unlike one the
    // plugin refuses.
    EXPECT_EQ(launch(QStringLiteral("tel:9876543210")), QVariant(false));
    EXPECT_EQ(seen(), "tel:9876543210");

    // No xdg-open at all.
    QFile::remove(folder.filePath(QStringLiteral("xdg-open")));
    // PATH holds only the test's folder, so with the script gone there is nothing left to run.
    EXPECT_EQ(launch(link), QVariant(false));
}

} // namespace
