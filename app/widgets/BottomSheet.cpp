/*
 * Lays a full-window child widget over a window, with a panel at its bottom edge, and lets a
 * coroutine wait for the panel's result. The opener creates the sheet and a separate wait object,
 * then suspends; every way of closing goes through finish() or the destructor, and m_finished
 * makes sure only one of them reports. The panel's height comes from m_share at rest and from
 * m_dragHeight during a handle drag, and _place() turns either into geometry. Event filters on the
 * window and the handle drive resizing and dragging.
 */
#include "BottomSheet.h"

#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include <QCoroSignal>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The object the opener waits on: it outlives the sheet, so the queued "finished" still
// arrives when the sheet itself is gone (closed with its window, for example).
class SheetWait : public QObject {
    Q_OBJECT
public:
signals:
    // Fired by BottomSheet::finished through a signal-to-signal connection. The Q_OBJECT of a
    // class declared in a .cpp is why the .moc is included at the end.
    void finished(QVariant result);
};
} // namespace

BottomSheet::BottomSheet(QWidget *window, QWidget *content, Options options)
    : QWidget(window), m_options(options), m_content(content)
{
    // The order matters, as each bound relies on the one before and qBound needs its lower limit
    // no higher than its upper. With minimum 0.5 and maximum 0.3, the maximum rises to 0.5 and the
    // sheet opens at 0.5.
    m_options.minimum = qBound(0.1, m_options.minimum, 1.0);
    m_options.maximum = qBound(m_options.minimum, m_options.maximum, 1.0);
    m_share = qBound(m_options.minimum, m_options.initial, m_options.maximum);
    setObjectName(QStringLiteral("bottomSheet"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_handle = new QWidget(m_panel);
    m_handle->setObjectName(QStringLiteral("sheetHandle"));
    m_handle->setFixedHeight(22);
    m_handle->setCursor(Qt::SizeVerCursor);
    auto *handleRow = new QVBoxLayout(m_handle);
    // The margins and the bar fill the fixed height exactly: 9 + 5 + 8 = 22.
    handleRow->setContentsMargins(0, 9, 0, 8);
    auto *bar = new QFrame(m_handle);
    bar->setFixedSize(44, 5);
    AppStyle::mark(bar, AppStyle::SheetHandleBar);
    handleRow->addWidget(bar, 0, Qt::AlignHCenter);
    m_handle->installEventFilter(this);
    column->addWidget(m_handle);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setObjectName(QStringLiteral("bottomSheetScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    content->setParent(m_scroll);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    // The sheet is in no layout of the window, so it has to watch the window's resizes itself.
    window->installEventFilter(this);
    _place();
    raise();
    show();
    content->setFocus();
}

BottomSheet::~BottomSheet()
{
    // Closed with its window or deleted by someone else: the opener still hears of it.
    if (!m_finished) {
        m_finished = true;
        emit finished(QVariant());
    }
}

QCoro::Task<QVariant> BottomSheet::open(QWidget *context, QWidget *content, Options options)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        // The sheet would have owned the content; with no window to show it in, it is deleted here
        // so that it does not leak.
        delete content;
        co_return QVariant();
    }
    QPointer<SheetWait> wait = new SheetWait;
    auto *sheet = new BottomSheet(window, content, options);
    connect(sheet, &BottomSheet::finished, wait.data(), &SheetWait::finished);
    const QVariant result = co_await qCoro(wait.data(), &SheetWait::finished);
    // The window, the sheet and the content may all be gone by now, so only the wait object and
    // the result are used after the await.
    if (wait)
        wait->deleteLater();
    co_return result;
}

void BottomSheet::close(const QWidget *content, QVariant result)
{
    if (BottomSheet *sheet = of(content))
        sheet->finish(std::move(result));
}

BottomSheet *BottomSheet::of(const QWidget *widget)
{
    // The search starts at the widget itself and goes up, so any depth inside the content works,
    // and the innermost sheet wins.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<BottomSheet *>(const_cast<QWidget *>(w)))
            return sheet;
    return nullptr;
}

void BottomSheet::finish(QVariant result)
{
    // The content stays a child of the closed sheet until deletion, so a second close() still gets
    // here; the first result stands.
    if (m_finished)
        return;
    m_finished = true;
    // Out of the window at once (a handler inside it may still be running, so it is deleted
    // later): nothing finds a closed sheet.
    if (QWidget *window = parentWidget())
        window->removeEventFilter(this);
    m_handle->removeEventFilter(this);
    hide();
    // The window no longer owns the sheet after this, which leaves its deletion to deleteLater()
    // below. The null parent also makes _place() and eventFilter() return early.
    setParent(nullptr);
    emit finished(result);
    deleteLater();
}

void BottomSheet::setHeightShare(double share)
{
    m_share = qBound(m_options.minimum, share, m_options.maximum);
    // Zero means no drag is in force, so _place() goes back to using the share.
    m_dragHeight = 0;
    _place();
}

void BottomSheet::_place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    // In a window 800 high, a share of 0.75 gives a height of 600 and puts the panel's top at 200.
    const int height = m_dragHeight > 0 ? m_dragHeight : qRound(window->height() * m_share);
    m_panel->setGeometry(0, window->height() - height, window->width(), height);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (!parentWidget())
        return QWidget::eventFilter(watched, event);
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        _place();
    } else if (watched == m_handle) {
        // At least 1, because the release below divides by it.
        const int windowHeight = qMax(1, parentWidget()->height());
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *press = static_cast<QMouseEvent *>(event);
            if (press->button() != Qt::LeftButton)
                break;
            m_dragging = true;
            // Measured on the screen, since the handle moves with the panel and a position inside
            // it would shift during the drag.
            m_dragStartY = press->globalPosition().toPoint().y();
            m_dragStartHeight = m_panel->height();
            return true;
        }
        case QEvent::MouseMove: {
            if (!m_dragging)
                break;
            const int y = static_cast<QMouseEvent *>(event)->globalPosition().toPoint().y();
            // The panel follows the finger; above the maximum it stops.
            const int maxHeight = qRound(windowHeight * m_options.maximum);
            // Moving up lowers y and so adds height: from 600, a move from y 300 to 250 gives 650.
            // The lower limit is 1, not the minimum share, so the panel can be pulled down far
            // enough to dismiss.
            m_dragHeight = qBound(1, m_dragStartHeight - (y - m_dragStartY), maxHeight);
            _place();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_dragging)
                break;
            m_dragging = false;
            // A press and release without a move leaves m_dragHeight at 0, so the panel's own
            // height is used.
            const double share = double(m_dragHeight > 0 ? m_dragHeight : m_panel->height()) / windowHeight;
            // With minimum 0.5 the limit is 0.38: in a window 800 high, letting go at 300 (0.375)
            // dismisses, while 350 (0.4375) springs back to 400.
            if (share < m_options.minimum - dismissDistance)
                finish(QVariant());
            else
                setHeightShare(share);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backdrop);
}

// Presses that the panel's widgets leave unhandled also arrive here, hence the check of the
// position.
void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // The backdrop: a tap outside the panel dismisses.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        finish(QVariant());
}

// Escape arrives only when the focused widget inside the sheet has not used the key itself.
void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(QVariant());
        return;
    }
    QWidget::keyPressEvent(event);
}

#include "BottomSheet.moc"
