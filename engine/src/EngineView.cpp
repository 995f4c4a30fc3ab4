#include "engine/EngineView.h"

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
    if (isVisible())
        repaint();
    else
        m_offscreenFrame = grab().toImage();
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
