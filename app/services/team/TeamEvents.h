#pragma once

#include <QObject>

// What TeamService reports to the screens: the workspace connects to these instead of
// TeamService reaching into the screen stack.
class TeamEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The current context was replaced (a load, a switch, or cleared).
    void contextChanged();
    // A team broadcast was verified as this user's removal from the business: every channel
    // is closed, the stored context dropped and the user signed out. The workspace then
    // shows the sign-in screen.
    void signedOutByRemoval();
    // A team action was heard on the team channel and, where needed, checked with the backend
    // (the context is current). Screens showing the team refresh on it.
    void teamChanged(const QString &action);
};
