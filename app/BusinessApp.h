#pragma once

#include <QWidget>

class NavigatorHost;

// The application's root view: title "Zentu", the light theme, English (United States), and
// the screen stack (see Navigator) whose home is the start gate.
class BusinessApp : public QWidget {
    Q_OBJECT
public:
    explicit BusinessApp(QWidget *parent = nullptr);

    // Replaces the whole screen stack with `screen` (sign-in flows return to a new gate).
    void replaceStack(QWidget *screen);
    QWidget *currentScreen() const;

    static BusinessApp *instance();

private:
    NavigatorHost *m_navigator;
};
