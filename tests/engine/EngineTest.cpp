/*
 * Starts engines on small application libraries and checks what the host can observe: arguments,
 * root view, frames, error texts and plugin registrars. run() loads the library and calls its
 * entry routine, which mounts a root view; the frame is drawn later, from the event loop. The
 * tests therefore check the state right after run() or setRootView() and then wait on a view
 * signal. The views stay hidden throughout, so painted content is read from the offscreen frame.
 */
#include "engine/Engine.h"
#include "engine/EngineContext.h"
#include "engine/EngineView.h"
#include "engine/EngineViewController.h"
#include "engine/StandardMessageCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// With entryPoint left empty, the library's main routine runs. The arguments include an empty one
// and a three-byte UTF-8 character, so a loader that drops empty entries or changes the encoding
// is noticed.
EngineProject projectFor(const QString &library, const QByteArray &entryPoint = {})
{
    EngineProject project;
    project.applicationLibraryPath = library;
    project.entryPointName = entryPoint;
    project.entryPointArguments = {"--first", "", "\xe0\xa4\xb0"};
    return project;
}

TEST(Engine, RunsTheLibrarysEntryRoutineWithTheArguments)
{
    EngineView view;
    Engine engine(projectFor(QStringLiteral(ENTRY_TEST_APP)), &view);
    QVariant started;
    // Registered before run(), because the entry routine sends its message while run() is
    // executing. The message is delivered by the event loop, so started is filled during the wait
    // below.
    engine.nativeMessenger()->setMessageHandler(QStringLiteral("test/started"),
                                                [&](const QByteArray &message, BinaryReply) {
        started = StandardMessageCodec::instance().decodeMessage(message);
    });
    bool calledBack = false;
    engine.setNextFrameCallback([&] { calledBack = true; });

    ASSERT_TRUE(engine.run()) << engine.errorString().toStdString();
    EXPECT_EQ(EngineContext::current()->view(), &view);
    ASSERT_NE(view.rootView(), nullptr);
    EXPECT_EQ(view.rootView()->objectName(), QStringLiteral("testRoot"));
    // The frame comes through the event loop, after the host has had its turn.
    EXPECT_FALSE(calledBack);

    // Creating the spy after run() is early enough, since the frame cannot be drawn until wait()
    // runs the event loop.
    QSignalSpy firstFrame(&view, &EngineView::firstFrameDrawn);
    ASSERT_TRUE(firstFrame.wait(5000));
    EXPECT_TRUE(calledBack);
    EXPECT_FALSE(view.lastOffscreenFrame().isNull());  // drawn while hidden
    EXPECT_EQ(started, (QVariantList{QByteArray("--first"), QByteArray(""), QByteArray("\xe0\xa4\xb0")}));
}

// A callback is used up by the first frame after it was set; seeing another frame takes another
// setNextFrameCallback call.
TEST(Engine, NextFrameCallbackRunsOnce)
{
    EngineView view;
    view.resize(200, 100);
    Engine engine(EngineProject{}, &view);
    int calls = 0;
    engine.setNextFrameCallback([&] { ++calls; });
    QSignalSpy frames(&view, &EngineView::frameDrawn);
    view.setRootView(new QLabel(QStringLiteral("one")));
    ASSERT_TRUE(frames.wait(5000));
    // The label does not change, so the second frame has to come from this request.
    engine.forceRedraw();
    ASSERT_TRUE(frames.wait(5000));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view.framesDrawn(), 2);
    // The test never sizes the label, so its size shows that the view stretched it to fill itself.
    EXPECT_EQ(view.rootView()->size(), QSize(200, 100));
}

// A hidden view keeps its frame as a recording; asked for, it gives the pixels the root and
// its children painted, at the view's size.
TEST(Engine, OffscreenFrameHoldsWhatTheRootPainted)
{
    EngineView view;
    view.resize(200, 100);
    EXPECT_TRUE(view.lastOffscreenFrame().isNull());
    auto *root = new QWidget;
    root->setAutoFillBackground(true);
    QPalette red = root->palette();
    red.setColor(QPalette::Window, Qt::red);
    root->setPalette(red);
    auto *right = new QWidget(root);
    // A plain child widget does not paint its own background unless told to; without this the
    // right half would show the red of the root.
    right->setAutoFillBackground(true);
    QPalette green = right->palette();
    green.setColor(QPalette::Window, Qt::green);
    right->setPalette(green);
    right->setGeometry(100, 0, 100, 100);
    QSignalSpy frames(&view, &EngineView::frameDrawn);
    view.setRootView(root);
    ASSERT_TRUE(frames.wait(5000));

    const QImage frame = view.lastOffscreenFrame();
    ASSERT_EQ(frame.deviceIndependentSize().toSize(), QSize(200, 100));
    // pixelColor counts device pixels, while the layout is in logical ones. At a ratio of 2, the
    // point (150, 50) is read at pixel (300, 100).
    const qreal ratio = frame.devicePixelRatio();
    EXPECT_EQ(frame.pixelColor(QPoint(50, 50) * ratio), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(QPoint(150, 50) * ratio), QColor(Qt::green));
    EXPECT_EQ(frame.pixelColor(QPoint(199, 99) * ratio), QColor(Qt::green));
}

// Each failure must make run() return false and leave a text naming the cause. Only part of the
// text is compared, and the status 3 in the last case is the value the failing routine returns.
TEST(Engine, ReportsWhyItCouldNotStart)
{
    QTemporaryDir empty;
    const struct {
        const char *name;
        EngineProject project;
        const char *error;
    } cases[] = {
        {"missing library", projectFor(empty.filePath(QStringLiteral("app.so"))), "application library not found"},
        {"not a library", projectFor(QCoreApplication::applicationFilePath() + QStringLiteral(".missing")),
         "application library not found"},
        {"no such entry routine", projectFor(QStringLiteral(ENTRY_TEST_APP), "absent"),
         "has no entry routine zentu_entry_absent"},
        {"entry routine fails", projectFor(QStringLiteral(ENTRY_TEST_APP), "failing"),
         "entry routine failed with status 3"},
    };
    for (const auto &c : cases) {
        EngineView view;
        Engine engine(c.project, &view);
        EXPECT_FALSE(engine.run()) << c.name;
        EXPECT_TRUE(engine.errorString().contains(QLatin1String(c.error))) << c.name << ": "
                                                                          << engine.errorString().toStdString();
    }

    // This file exists, so it gets past the "not found" check and fails in the loader, which has
    // its own message.
    QFile garbage(empty.filePath(QStringLiteral("garbage.so")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a shared object");
    // Closing writes out the buffered text before the engine opens the file.
    garbage.close();
    EngineView view;
    Engine engine(projectFor(garbage.fileName()), &view);
    EXPECT_FALSE(engine.run());
    EXPECT_TRUE(engine.errorString().contains(QLatin1String("cannot load"))) << engine.errorString().toStdString();
}

// A failed start leaves the controller usable as an object: engine() is null and errorString()
// tells why, so callers must test engine() first.
TEST(Engine, ViewControllerHasNoEngineWhenTheLibraryFails)
{
    EngineViewController failed(projectFor(QStringLiteral("/nonexistent/app.so")), QSize(100, 100));
    EXPECT_EQ(failed.engine(), nullptr);
    EXPECT_FALSE(failed.errorString().isEmpty());

    EngineViewController running(projectFor(QStringLiteral(ENTRY_TEST_APP)), QSize(320, 240));
    ASSERT_NE(running.engine(), nullptr);
    ASSERT_NE(running.view(), nullptr);
    EXPECT_EQ(running.view()->size(), QSize(320, 240));
}

TEST(Engine, RelativePathsAreFoundNextToTheProgram)
{
    EXPECT_EQ(Engine::resolvePath(QStringLiteral("data/app.so")),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    // An absolute path comes back unchanged.
    EXPECT_EQ(Engine::resolvePath(QStringLiteral("/abs/app.so")), QStringLiteral("/abs/app.so"));
}

// Asking for "B" again gives the same registrar and adds no second entry. The order is B, A and
// not alphabetical, which shows that it follows the first request for each name.
TEST(Engine, RegistrarsAreKeptByNameInTheOrderFirstAskedFor)
{
    EngineView view;
    Engine engine(EngineProject{}, &view);
    PluginRegistrar *first = engine.registrarForPlugin(QStringLiteral("B"));
    engine.registrarForPlugin(QStringLiteral("A"));
    EXPECT_EQ(engine.registrarForPlugin(QStringLiteral("B")), first);
    EXPECT_EQ(engine.pluginRegistrationOrder(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(first->messenger(), engine.nativeMessenger());
}

} // namespace
