#pragma once

#include <QDateTime>
#include <QWidget>

// A member's greeting page (the section "Home"): the member's initial, the greeting of the hour
// in India, the name, the business card and a hint to use the menu. Read once when built.
class MemberHomeView : public QWidget {
    Q_OBJECT
public:
    explicit MemberHomeView(QWidget *parent = nullptr);

    // "Good Morning" before 12, "Good Afternoon" from 12 to 16, "Good Evening" from 17 (India).
    static QString greetingAt(const QDateTime &istWallTime);
};
