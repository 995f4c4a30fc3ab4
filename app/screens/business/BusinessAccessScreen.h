#pragma once

#include <QWidget>

// Shown to a signed-in user without any business: create one, or join one with an invite code.
class BusinessAccessScreen : public QWidget {
    Q_OBJECT
public:
    explicit BusinessAccessScreen(QWidget *parent = nullptr);
};
