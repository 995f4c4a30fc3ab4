#pragma once

#include <QPointer>
#include <QWidget>

// A top-level window that sizes itself by the DPI of its monitor, keeps one child filling its
// client area, and can end the event loop when it is closed.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow();
    ~HostWindow() override;

    // Makes the native window, hidden, at `origin` and `size` in logical pixels scaled by the
    // DPI of the monitor nearest to the origin; a window made before is released first.
    // True when onNativeWindowCreated agrees.
    bool createNativeWindow(const QString &title, QPoint origin, QSize size);
    void destroyNativeWindow();
    bool hasNativeWindow() const { return m_created; }

    QSize clientSize() const { return size(); }
    void embedChild(QWidget *child);
    QWidget *childWindow() const { return m_child; }
    void setQuitWhenClosed(bool quit) { m_quitWhenClosed = quit; }
    void showWindow();

protected:
    virtual bool onNativeWindowCreated() { return true; }
    virtual void onNativeWindowDestroying() {}

    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QPointer<QWidget> m_child;
    bool m_created = false;
    bool m_quitWhenClosed = false;
};
