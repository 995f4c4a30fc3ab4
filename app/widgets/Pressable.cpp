/*
 * Makes Pressable widgets known to assistive tools. The first Pressable constructed installs a
 * factory, which Qt then asks for the interface of an object. That interface keeps no state of its
 * own: it reads chosen() and hasLongPress() at each query, so role, state and actions follow the
 * widget, and it passes actions on to press() and longPress().
 */
#include "widgets/Pressable.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QWidget>

namespace {

class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget *widget, Pressable *pressable)
        : QAccessibleWidget(widget, QAccessible::Button), m_pressable(pressable)
    {
    }

    QAccessible::Role role() const override
    {
        return m_pressable->chosen() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const std::optional<bool> chosen = m_pressable->chosen()) {
            state.checkable = true;
            state.checked = *chosen;
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        // A name set on the widget itself wins; the label texts only fill in for an empty one.
        QString shown = QAccessibleWidget::text(kind);
        if (shown.isEmpty() && kind == QAccessible::Name)
            shown = Pressable::describe(widget());
        return shown;
    }

    QStringList actionNames() const override
    {
        if (!widget()->isEnabled())
            return {};
        QStringList names{pressAction()};
        if (m_pressable->chosen())
            names << toggleAction();
        if (m_pressable->hasLongPress())
            names << showMenuAction();
        return names;
    }

    void doAction(const QString &action) override
    {
        if (!widget()->isEnabled())
            return;
        // From the event loop, as a click is: the action may delete the widget and this interface.
        Pressable *pressable = m_pressable;
        // The widget is the context of the queued call, so the call is dropped if the widget is
        // destroyed first. That keeps the raw `pressable` pointer valid, as both are the same
        // object.
        if (action == pressAction() || (action == toggleAction() && m_pressable->chosen()))
            QMetaObject::invokeMethod(widget(), [pressable] { pressable->press(); }, Qt::QueuedConnection);
        else if (action == showMenuAction() && m_pressable->hasLongPress())
            QMetaObject::invokeMethod(widget(), [pressable] { pressable->longPress(); }, Qt::QueuedConnection);
    }

private:
    Pressable *m_pressable;
};

QAccessibleInterface *pressableFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Pressable is no QObject, so qobject_cast cannot find it. Answering null leaves other objects
    // to the remaining factories.
    auto *pressable = dynamic_cast<Pressable *>(object);
    return widget && pressable ? new PressableAccessible(widget, pressable) : nullptr;
}

} // namespace

Pressable::Pressable()
{
    // Installed by the first pressable, before any of them is asked for its interface.
    static const bool installed = (QAccessible::installFactory(pressableFactory), true);
    Q_UNUSED(installed);
}

QString Pressable::describe(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        const QString text = Qt::mightBeRichText(label->text())
                                 ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                 : label->text();
        // isHidden() is true only for labels hidden explicitly, so a card not yet on screen still
        // gets its full name. Labels "<b>Oil</b>" and "Rs  500" give "Oil, Rs 500".
        if (!label->isHidden() && !text.trimmed().isEmpty())
            texts << text.simplified();
    }
    return texts.join(QStringLiteral(", "));
}
