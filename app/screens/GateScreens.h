#pragma once

class QWidget;

// The three pages the start gate opens. They are plain placeholders until the sign-in,
// workspace and create-or-join screens arrive; those replace the bodies here.
class GateScreens {
public:
    static QWidget *createLoginScreen();
    static QWidget *createHomeShell();
    static QWidget *createBusinessAccessScreen();
};
