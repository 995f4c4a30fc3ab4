#include "engine/EngineView.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

EngineView::EngineView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void EngineView::setRootView(QWidget *root)
{
    if (m_root == root)
        return;
    if (m_root)
        m_root->deleteLater();
    m_root = root;
    if (root) {
        root->setParent(this);
        root->setGeometry(rect());
        root->show();
        setFocusProxy(root);
    }
    scheduleFrame();
}

void EngineView::scheduleFrame()
{
    if (m_frameScheduled)
        return;
    m_frameScheduled = true;
    QTimer::singleShot(0, this, &EngineView::drawFrame);
}

void EngineView::drawFrame()
{
    m_frameScheduled = false;
    // Nothing mounted yet: nothing to show, so no frame.
    if (!m_root)
        return;
    // A view inside a native window that is still hidden (the host shows it at this first
    // frame) paints when it is shown: rendering its widgets ahead into a recording leaves the
    // shown window unpainted on X11. A view without a native window keeps the recording.
    if (isVisible())
        repaint();
    else if (!window()->internalWinId())
        recordOffscreenFrame();
    ++m_framesDrawn;
    emit frameDrawn();
    if (m_framesDrawn == 1)
        emit firstFrameDrawn();
}

void EngineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_root)
        m_root->setGeometry(rect());
}

// Rasterising a hidden frame would need a fresh image of the whole view, and touching that
// much new memory costs more than the painting itself; a recording keeps what was painted.
// (A recording stores the pixmaps drawn into it encoded, which suits the small icons of a
// first frame, not large pictures.)
void EngineView::recordOffscreenFrame()
{
    m_offscreenFrame = QPicture();
    m_offscreenSize = size();
    m_offscreenRatio = devicePixelRatioF();
    QPainter painter(&m_offscreenFrame);
    render(&painter, QPoint(), QRegion(rect()), DrawWindowBackground | DrawChildren | IgnoreMask);
}

QImage EngineView::lastOffscreenFrame() const
{
    if (m_offscreenSize.isEmpty())
        return {};
    QImage image((QSizeF(m_offscreenSize) * m_offscreenRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(m_offscreenRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPicture recording = m_offscreenFrame; // playing is not const
    recording.play(&painter);
    return image;
}
