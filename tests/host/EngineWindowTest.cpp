/*
 * Drives the host window through creation, first frame, resizing and closing, with a real engine
 * and a test application library. createNativeWindow builds the engine and its view while the
 * window stays hidden, and the window shows itself once the first frame is drawn. The other tests
 * cover a library that cannot be found and a second creation in the same window.
 */
#include "EngineWindow.h"

#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "engine/EngineViewController.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

EngineProject projectFor(const QString &library)
{
    EngineProject project;
    project.applicationLibraryPath = library;
    return project;
}

// The start-up sequence inside one process: hidden until the first frame, the view as the
// only child filling the client area, the engine released when the window closes.
TEST(EngineWindow, ShowsItselfAtTheFirstFrameWithTheViewFillingIt)
{
    EngineWindow window(projectFor(QStringLiteral(HOST_TEST_APP)));
    QSignalSpy shown(&window, &EngineWindow::shownAtFirstFrame);
    ASSERT_TRUE(window.createNativeWindow(QStringLiteral("Zentu"), QPoint(10, 10), QSize(1280, 720)))
        << window.errorString().toStdString();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zentu"));
    EXPECT_FALSE(window.isVisible());

    EngineViewController *controller = window.viewController();
    ASSERT_NE(controller, nullptr);
    EngineView *view = controller->view();
    EXPECT_EQ(window.childWindow(), view);
    EXPECT_EQ(view->parentWidget(), &window);
    EXPECT_EQ(view->geometry(), window.rect());
    EXPECT_EQ(controller->engine()->pluginRegistrationOrder().size(), 7);

    // The wait is long because the test application mounts its root view only after an
    // asynchronous initialisation, and no frame comes before that.
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_TRUE(window.isVisible());
    // The root view arrived only after the push core answered over its channel.
    ASSERT_NE(view->rootView(), nullptr);
    EXPECT_EQ(view->rootView()->property("text").toString(), QStringLiteral("push core app [DEFAULT] for test-project"));

    window.resize(900, 500);
    // No events are processed after resize(), so the view and its root must follow within that
    // call.
    EXPECT_EQ(view->geometry(), QRect(0, 0, 900, 500));
    EXPECT_EQ(view->rootView()->geometry(), QRect(0, 0, 900, 500));

    window.close();
    // Closing has already released the engine and its view, so the controller and view pointers
    // taken above must not be used from here on.
    EXPECT_EQ(window.viewController(), nullptr);
    EXPECT_EQ(window.childWindow(), nullptr);
}

TEST(EngineWindow, FailsWhenTheEngineCannotStart)
{
    EngineWindow window(projectFor(QStringLiteral("/nonexistent/data/app.so")));
    EXPECT_FALSE(window.createNativeWindow(QStringLiteral("Zentu"), QPoint(10, 10), QSize(1280, 720)));
    EXPECT_TRUE(window.errorString().contains(QLatin1String("not found"))) << window.errorString().toStdString();
    EXPECT_FALSE(window.isVisible());
}

TEST(EngineWindow, CreatingAgainReplacesTheEngine)
{
    EngineWindow window(projectFor(QStringLiteral(HOST_TEST_APP)));
    ASSERT_TRUE(window.createNativeWindow(QStringLiteral("Zentu"), QPoint(10, 10), QSize(1280, 720)));
    // QPointer becomes null when its object is deleted, so the check below proves that the old
    // view was destroyed and not merely replaced.
    QPointer<EngineView> firstView = window.viewController()->view();
    ASSERT_TRUE(window.createNativeWindow(QStringLiteral("Zentu"), QPoint(10, 10), QSize(1280, 720)));
    EXPECT_TRUE(firstView.isNull());
    EXPECT_EQ(window.findChildren<EngineView *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

} // namespace
