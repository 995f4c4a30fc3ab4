#include "AppSession.h"

#include <QCoreApplication>
#include <QPointer>

AppSession &AppSession::instance()
{
    // Owned by the application so it goes before Qt does.
    static QPointer<AppSession> session;
    if (!session)
        session = new AppSession(QCoreApplication::instance());
    return *session;
}

void AppSession::requestRestart()
{
    Q_EMIT instance().restartRequested();
}

void AppSession::requestSignIn()
{
    Q_EMIT instance().signInRequested();
}
