#pragma once

#include <QObject>

// The way back to the start, for every screen: a screen asks here and the start gate, which
// listens, does it. A new gate over the whole stack after signing in, or creating, joining or
// leaving a business; the sign-in screen alone after signing out. Asking is all a screen needs,
// so no screen depends on the gate that opens it.
class AppSession : public QObject {
    Q_OBJECT
public:
    // Owned by the application; a new application gets a new one.
    static AppSession &instance();

    static void requestRestart();
    static void requestSignIn();

Q_SIGNALS:
    void restartRequested();
    void signInRequested();

private:
    using QObject::QObject;
};
