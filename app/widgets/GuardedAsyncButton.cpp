/*
 * Runs one asynchronous action per press and shows its progress on the button. A click goes
 * through pressFromClick, which logs a failure, while code that awaits press() gets the failure
 * itself.
 */
#include "GuardedAsyncButton.h"

#include "theme/AppStyle.h"
#include "CircularProgressIndicator.h"
#include "theme/AppColors.h"

#include <QPointer>
#include <QtDebug>

namespace {
QCoro::Task<void> pressFromClick(QPointer<GuardedAsyncButton> button)
{
    try {
        co_await button->press();
    } catch (const std::exception &e) {
        qWarning() << "button action failed:" << e.what();
    }
}
} // namespace

GuardedAsyncButton::GuardedAsyncButton(const QString &label, const QString &icon, Action onPressed, QWidget *parent)
    : QPushButton(parent), m_action(std::move(onPressed)), m_label(label), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    AppStyle::mark(this, AppStyle::BrandButton);
    m_ring = new CircularProgressIndicator(this, 2);
    m_ring->setColor(AppColors::onBrand);
    m_ring->setDiameter(18);
    m_ring->hide();
    // Comes after the ring is made, since _setRunning shows, hides and moves it.
    _setRunning(false);
    connect(this, &QPushButton::clicked, this, [this] { pressFromClick(this); });
}

QCoro::Task<void> GuardedAsyncButton::press()
{
    if (m_running || !m_action)
        co_return;
    // The action may outlive the button, so after the await members are reached only through this
    // pointer.
    QPointer<GuardedAsyncButton> self(this);
    _setRunning(true);
    // Held until the button is idle again, then thrown on.
    std::exception_ptr failure;
    try {
        co_await m_action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->_setRunning(false);
    if (failure)
        std::rethrow_exception(failure);
}

void GuardedAsyncButton::_setRunning(bool running)
{
    m_running = running;
    setEnabled(!running);
    // The ring takes the icon's place; the spaces keep the label where it was.
    setText(running ? QStringLiteral("     ") + m_label : (m_icon.isEmpty() ? m_label : m_icon + QStringLiteral("  ") + m_label));
    m_ring->setVisible(running);
    // Centred on the height hint: 40 with an 18 pixel ring gives y = 11.
    m_ring->move(14, (sizeHint().height() - m_ring->height()) / 2);
}
