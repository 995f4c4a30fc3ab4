#pragma once

#include "widgets/Pressable.h"

#include <QFrame>
#include <functional>

// A frame that runs an action when tapped: the left button released over it. Without an action
// it answers no tap and keeps the ordinary cursor.
class TapFrame : public QFrame, public Pressable {
public:
    void press() override { if (m_onTap) m_onTap(); }
    explicit TapFrame(std::function<void()> onTap = {}, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};
