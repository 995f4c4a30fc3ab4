#include "InputPolicy.h"

#include "Pressable.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>
#include <QValidator>
#include <QWheelEvent>

namespace {

const QRegularExpression &breaks()
{
    static const QRegularExpression pattern(QStringLiteral("[ ]*[\\r\\n\\t\\v\\f\\x{85}\\x{2028}\\x{2029}]+[ ]*"));
    return pattern;
}

// Keeps a one-line field on one line, whatever way the text arrived.
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override
    {
        if (!input.contains(breaks()))
            return Acceptable;
        QString before = input.left(position);
        before.replace(breaks(), QStringLiteral(" "));
        const QString cleaned = InputPolicy::oneLine(input);
        const qsizetype leading = [&] {
            QString spaced = input;
            spaced.replace(breaks(), QStringLiteral(" "));
            qsizetype n = 0;
            while (n < spaced.size() && spaced.at(n).isSpace())
                ++n;
            return n;
        }();
        input = cleaned;
        position = int(qBound<qsizetype>(0, before.size() - leading, cleaned.size()));
        return Acceptable;
    }
};

// Outside dialogs (whose own rule is above), Enter presses the focused button or pressable.
bool pressedByEnter(QObject *watched, const QKeyEvent *key)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !widget->hasFocus() || !widget->isEnabled() || qobject_cast<QDialog *>(widget->window()))
        return false;
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
    if (auto *pressable = dynamic_cast<Pressable *>(widget)) {
        if (!key->isAutoRepeat())
            pressable->press();
        return true;
    }
    return false;
}

// A button showing only a glyph ("⋮", "✕") would read as that glyph: it reads as its tooltip
// unless it was named. The name follows the tooltip while the tooltip gave it.
void nameByTooltip(QAbstractButton *button)
{
    static const char *const fromTip = "nameFromTooltip";
    static const QRegularExpression letterOrDigit(QStringLiteral("[\\p{L}\\p{N}]"));
    const bool glyphOnly = !button->text().contains(letterOrDigit);
    const bool ownName = !button->accessibleName().isEmpty() && !button->property(fromTip).toBool();
    if (!glyphOnly || ownName || button->toolTip().isEmpty())
        return;
    button->setAccessibleName(button->toolTip().section(QStringLiteral("  "), 0, 0).trimmed());
    button->setProperty(fromTip, true);
}

bool changesValueOnWheel(const QWidget *widget)
{
    if (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    return qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget);
}

// Hands the wheel to the scroll areas around `widget`, nearest first, until one takes it.
void scrollPageAround(QWidget *widget, const QWheelEvent *wheel)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
        if (!area || area->viewport() != w)
            continue;
        QWheelEvent forwarded(w->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(), wheel->pixelDelta(),
                              wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                              wheel->inverted(), wheel->source());
        forwarded.setAccepted(false);
        QCoreApplication::sendEvent(w, &forwarded);
        if (forwarded.isAccepted())
            return;
    }
}

} // namespace

void InputPolicy::install(QApplication &application)
{
    static QPointer<InputPolicy> installed;
    if (installed)
        return;
    installed = new InputPolicy(&application);
    application.installEventFilter(installed);
}

QString InputPolicy::oneLine(const QString &text)
{
    if (!text.contains(breaks()))
        return text;
    QString spaced = text;
    spaced.replace(breaks(), QStringLiteral(" "));
    return spaced.trimmed();
}

bool InputPolicy::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && changesValueOnWheel(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus); // a wheel passing over it must not take the keyboard
        // Enter in a dialog's field is the field's own action (or nothing): a push button that
        // made itself the default would also run, so a Close or Cancel could undo what Enter did.
        if (auto *button = qobject_cast<QPushButton *>(watched); button && !button->isDefault())
            button->setAutoDefault(false);
        // Tab leaves a multi-line field (Notes) like any other, so the keyboard reaches Save.
        if (auto *plain = qobject_cast<QPlainTextEdit *>(watched))
            plain->setTabChangesFocus(true);
        else if (auto *rich = qobject_cast<QTextEdit *>(watched))
            rich->setTabChangesFocus(true);
        // A field with a validator of its own (numbers, codes) refuses line breaks there.
        if (auto *field = qobject_cast<QLineEdit *>(watched); field && !field->validator())
            field->setValidator(new OneLineValidator(field));
        if (auto *glyph = qobject_cast<QAbstractButton *>(watched))
            nameByTooltip(glyph);
    } else if (event->type() == QEvent::ToolTipChange) {
        if (auto *glyph = qobject_cast<QAbstractButton *>(watched))
            nameByTooltip(glyph);
    } else if (event->type() == QEvent::KeyPress) {
        if (pressedByEnter(watched, static_cast<QKeyEvent *>(event)))
            return true;
    } else if (event->type() == QEvent::Wheel) {
        // The input itself or a part of it (a spin box's text field), within one window. A combo
        // box's open list is a window of its own, so the wheel still moves through it there; a
        // closed input never changes under the wheel, even with the keyboard on it (a choice just
        // made keeps the focus, and the next scroll of the page would change it).
        QWidget *input = qobject_cast<QWidget *>(watched);
        while (input && !changesValueOnWheel(input) && !input->isWindow())
            input = input->parentWidget();
        if (input && changesValueOnWheel(input)) {
            scrollPageAround(input, static_cast<QWheelEvent *>(event));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
