/*
 * Puts a short-lived message over the window that holds a given widget. Showing first clears the
 * bar already there, then creates a frame as a child of that window, which places itself and
 * starts its own timer. The frame filters the window's events to stay in place and on top. No
 * pointer to it is kept: clearing and reading the text find it again among the window's direct
 * children by object name.
 */
#include "MessageBar.h"

#include "theme/AppColors.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace {

const char *barName = "MessageBar";

// Follows the window's size so the bar stays at its bottom.
class MessageBarFrame : public QWidget {
public:
    MessageBarFrame(QWidget *window, const QString &text, const MessageBar::Options &options)
        : QWidget(window), m_margins(options.margins)
    {
        setObjectName(QString::fromLatin1(barName));
        setAttribute(Qt::WA_StyledBackground, true);
        // A click on the bar reaches whatever is under it.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(10);
        if (!options.icon.isEmpty()) {
            auto *icon = new QLabel(options.icon, this);
            icon->setObjectName(QStringLiteral("messageBarIcon"));
            row->addWidget(icon);
        }
        auto *label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("messageBarText"));
        label->setWordWrap(true);
        row->addWidget(label, 1);
        window->installEventFilter(this);
        place();
        raise();
        QWidget::show();
        // With the bar as context, the timer is dropped if the bar is deleted earlier.
        QTimer::singleShot(options.durationMs, this, [this] { deleteLater(); });
    }

    QString text() const { return findChild<QLabel *>(QStringLiteral("messageBarText"))->text(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            place();
        // The new child is still being added during this event, so raising waits for the event
        // loop and then puts the bar above it.
        if (watched == parent() && event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [this] { raise(); });
        return false;
    }

private:
    void place()
    {
        const QWidget *window = parentWidget();
        // The width is fixed before adjustSize, so the height follows the wrapped text: a 360 px
        // window with 16 px margins gives 328.
        const int width = qMax(120, window->width() - m_margins.left() - m_margins.right());
        setFixedWidth(width);
        adjustSize();
        QRect spot(m_margins.left(), window->height() - height() - m_margins.bottom(), width, height());
        // Above the screen's buttons (Save, Cancel, a footer's actions), never over them: the
        // lowest place in the lower half of the window that covers none.
        const QList<QRect> buttons = visibleButtons();
        // Each move can bring the bar onto another button, so all are checked again until none
        // overlaps. In an 800 px window a 44 px bar starts at 740; a button at 744 moves it to
        // 693. Moves only go up, so the loop ends.
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRect &button : buttons)
                if (button.intersects(spot)) {
                    spot.moveBottom(button.top() - 8);
                    moved = true;
                }
        }
        // A bar pushed into the upper half goes back to its bottom margin, even over a button.
        if (spot.top() < window->height() / 2)
            spot.moveTop(window->height() - height() - m_margins.bottom());
        move(spot.topLeft());
    }

    // Where the window shows a push button, in window coordinates. Small tool buttons inside
    // cards and lists do not count: the bar may pass over a list.
    QList<QRect> visibleButtons() const
    {
        const QWidget *window = parentWidget();
        QList<QRect> rects;
        for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (qobject_cast<const QToolButton *>(button) || !button->isVisible() || isAncestorOf(button))
                continue;
            // Only the part in view counts; a button scrolled out of sight gives an empty
            // rectangle.
            const QRect shown = button->visibleRegion().boundingRect();
            if (!shown.isEmpty())
                rects.append(shown.translated(button->mapTo(window, QPoint(0, 0))));
        }
        return rects;
    }

    QMargins m_margins;
};

MessageBarFrame *barOf(QWidget *context)
{
    if (!context)
        return nullptr;
    // The cast relies on the name alone, so no other direct child of a window may carry it.
    for (QObject *child : context->window()->children())
        if (child->objectName() == QLatin1String(barName) && !child->property("closing").toBool())
            return static_cast<MessageBarFrame *>(child);
    return nullptr;
}

} // namespace

void MessageBar::show(QWidget *context, const QString &text)
{
    show(context, text, Options{});
}

void MessageBar::show(QWidget *context, const QString &text, const Options &options)
{
    if (!context)
        return;
    clear(context);
    new MessageBarFrame(context->window(), text, options);
}

void MessageBar::clear(QWidget *context)
{
    while (MessageBarFrame *bar = barOf(context)) {
        // deleteLater leaves the bar among the window's children for now; without this mark barOf
        // would keep finding it and the loop would never end.
        bar->setProperty("closing", true);
        bar->hide();
        bar->deleteLater();
    }
}

QString MessageBar::currentText(QWidget *context)
{
    MessageBarFrame *bar = barOf(context);
    return bar ? bar->text() : QString();
}
