#pragma once

#include "widgets/Pressable.h"

#include <QFrame>
#include <functional>

// A white card that reacts to a tap anywhere on it: icon, title over description, an arrow.
class ActionCard : public QFrame, public Pressable {
    Q_OBJECT
public:
    void press() override { if (m_onTap) m_onTap(); }
    ActionCard(const QString &icon, const QString &title, const QString &description, std::function<void()> onTap,
               QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};
