#pragma once

class QWidget;

// The three pages the start gate opens.
class GateScreens {
public:
    static QWidget *createLoginScreen();
    static QWidget *createHomeShell();
    static QWidget *createBusinessAccessScreen();
};
