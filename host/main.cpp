#include "AppIdentity.h"
#include "CommandLine.h"
#include "EngineWindow.h"
#include "HostLog.h"

#include "engine/EngineProject.h"

#include <QApplication>

#ifdef Q_OS_UNIX
#include "posix/TerminationSignals.h"
#endif

namespace {
constexpr QPoint kWindowOrigin(10, 10);
constexpr QSize kWindowSize(1280, 720);
}

int main(int argc, char *argv[])
{
    // Read before QApplication takes out the arguments it understands itself.
    QList<QByteArray> arguments = CommandLine::argumentsUtf8(argc, argv);

    AppIdentity::prepareEnvironment();
    QApplication application(argc, argv);
    AppIdentity::apply(ZENTU_VERSION);
    // Only closing the main window ends the loop, not the last of any windows.
    QApplication::setQuitOnLastWindowClosed(false);

    EngineWindow window(EngineProject::forDataFolder(QStringLiteral("data"), std::move(arguments)));
    if (!window.createNativeWindow(QStringLiteral("Zentu"), kWindowOrigin, kWindowSize)) {
        qCWarning(lcHost).noquote() << "Zentu could not start:" << window.errorString();
        return 1;
    }
    window.setQuitWhenClosed(true);
#ifdef Q_OS_UNIX
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, &window, &QWidget::close);
#endif
    return application.exec();
}
