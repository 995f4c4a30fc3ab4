#pragma once

#include <QCoroTask>
#include <QPushButton>
#include <functional>

class CircularProgressIndicator;

// The add button of list screens: runs an asynchronous action (typically an editor opened and
// awaited) and ignores presses until it ends. While it runs the icon becomes a progress ring and
// the button is disabled. A failure is handed on out of press(); the button shows none itself.
class GuardedAsyncButton : public QPushButton {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;

    // `icon` is a glyph shown before the label; the button is filled in the brand colour.
    GuardedAsyncButton(const QString &label, const QString &icon, Action onPressed, QWidget *parent = nullptr);

    bool isRunning() const { return m_running; }
    // What a click does: nothing while running, else runs the action to its end; its failure
    // passes on unchanged.
    QCoro::Task<void> press();

private:
    void _setRunning(bool running);

    Action m_action;
    QString m_label;
    QString m_icon;
    bool m_running = false;
    CircularProgressIndicator *m_ring;
};
