#pragma once

#include <QImage>
#include <QPicture>
#include <QPointer>
#include <QWidget>

// The widget the engine draws into; the host embeds it as its window's only child. The
// application mounts its root view with setRootView, which schedules a frame. A frame is
// drawn even while the window is still hidden (off screen), so the host can show the window
// once there is something to show. Off screen, a frame is painted into a recording and turned
// into pixels only when asked for: the window paints itself again once shown.
class EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(QWidget *parent = nullptr);

    // Takes ownership; replaces (and deletes) an earlier root view. The root view fills the view.
    void setRootView(QWidget *root);
    QWidget *rootView() const { return m_root; }

    // Asks for a frame on the next turn of the event loop (several requests make one frame).
    void scheduleFrame();
    bool hasDrawnFrame() const { return m_framesDrawn > 0; }
    int framesDrawn() const { return m_framesDrawn; }
    // The last frame drawn while the view was hidden, for looking at what would be shown.
    QImage lastOffscreenFrame() const;

signals:
    void frameDrawn();
    void firstFrameDrawn();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void drawFrame();
    void recordOffscreenFrame();

    QPointer<QWidget> m_root;
    bool m_frameScheduled = false;
    int m_framesDrawn = 0;
    QPicture m_offscreenFrame;
    QSize m_offscreenSize;
    qreal m_offscreenRatio = 1;
};
