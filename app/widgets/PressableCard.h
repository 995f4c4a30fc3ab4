#pragma once

#include "widgets/Pressable.h"

#include <QFrame>
#include <functional>

class QTimer;

// A card that answers a tap and a long press (held for 600 ms, or a right click on the desktop).
class PressableCard : public QFrame, public Pressable {
    Q_OBJECT
public:
    void press() override;
    bool hasLongPress() const override { return bool(m_onLongPress); }
    static constexpr int longPressMs = 600;

    explicit PressableCard(QWidget *parent = nullptr);
    void setOnTap(std::function<void()> action) { m_onTap = std::move(action); }
    void setOnLongPress(std::function<void()> action) { m_onLongPress = std::move(action); }
    void longPress() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    QTimer *m_timer;
    bool m_held = false;
};
