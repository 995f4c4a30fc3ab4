#include "NumberField.h"

#include "widgets/MessageBar.h"

#include <QLineEdit>
#include <QLocale>
#include <QValidator>
#include <algorithm>
#include <optional>

namespace {

class TypedNumberValidator : public QValidator {
public:
    TypedNumberValidator(TypedNumber::Kind kind, const QString &label, QLineEdit *field)
        : QValidator(field), field(field), kind(kind), label(label)
    {
    }

    // Why the last text refused was refused, for the message the field shows.
    QString lastRefusal() const { return m_lastRefusal; }

    State validate(QString &input, int &position) const override
    {
        const QString trimmed = input.trimmed();
        if (trimmed.size() != input.size()) {
            qsizetype lead = 0;
            while (lead < input.size() && input.at(lead).isSpace())
                ++lead;
            position = int(qBound<qsizetype>(0, position - lead, trimmed.size()));
            input = trimmed;
        }
        switch (TypedNumber::check(input, kind)) {
        case TypedNumber::State::Empty:
        case TypedNumber::State::Complete:
        // Kept as typed: refusing the digit that passes the limit would leave a smaller number
        // the person never meant, with the rest of what they type going on after it. Whatever
        // reads the field refuses it in words (Enter too reaches the form's own check).
        case TypedNumber::State::TooLarge:
            return Acceptable;
        case TypedNumber::State::Partial:
            return Intermediate;
        case TypedNumber::State::Invalid:
            break;
        }
        m_lastRefusal = TypedNumber::refusal(input, label, kind);
        return Invalid;
    }

    // The value the text stands for, when it is what the field needs.
    std::optional<double> taken() const
    {
        if (!NumberField::refusal(field).isEmpty())
            return std::nullopt;
        return TypedNumber::parse(field->text(), kind);
    }

    QLineEdit *field;
    TypedNumber::Kind kind;
    QString label;
    NumberField::Need need = NumberField::Need::Optional;
    std::optional<NumberField::Owner> owner;
    // The owner's value the text was last set from or handed to.
    std::optional<double> lastValue;
    // The owner is setting the text: nothing goes back to it.
    bool showing = false;

private:
    mutable QString m_lastRefusal;
};

TypedNumberValidator *validatorOf(const QLineEdit *field)
{
    return field ? dynamic_cast<TypedNumberValidator *>(const_cast<QValidator *>(field->validator())) : nullptr;
}

} // namespace

namespace NumberField {

void attach(QLineEdit *field, const QString &label, TypedNumber::Kind kind)
{
    auto *validator = new TypedNumberValidator(kind, label, field);
    field->setValidator(validator);
    field->setInputMethodHints(kind == TypedNumber::Kind::Whole ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
    QObject::connect(field, &QLineEdit::inputRejected, field, [field, validator] {
        MessageBar::show(field, validator->lastRefusal());
    });
    // A figure past the limit is kept as typed and said at once.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, validator](const QString &text) {
        if (TypedNumber::check(text, validator->kind) == TypedNumber::State::TooLarge)
            MessageBar::show(field, TypedNumber::tooLarge(validator->label));
    });
}

void setLabel(QLineEdit *field, const QString &label)
{
    if (TypedNumberValidator *validator = validatorOf(field))
        validator->label = label;
}

void follow(QLineEdit *field, Owner owner)
{
    TypedNumberValidator *validator = validatorOf(field);
    if (!validator)
        return;
    validator->need = owner.need;
    validator->owner = std::move(owner);
    // Leaving (or Enter) puts a value in the owner's format; a text the owner cannot take stays
    // as it is, for the next action to refuse rather than for the value to change silently.
    QObject::connect(field, &QLineEdit::editingFinished, validator, [validator] {
        if (const std::optional<double> value = validator->taken())
            show(validator->field, *value);
    });
    // Every change counts, not only keys: an assistive tool sets the text without typing it.
    QObject::connect(field, &QLineEdit::textChanged, validator, [validator] {
        if (validator->showing)
            return;
        if (const std::optional<double> value = validator->taken()) {
            validator->lastValue = *value;
            validator->owner->take(*value);
        }
    });
}

void show(QLineEdit *field, double value, bool anew)
{
    TypedNumberValidator *validator = validatorOf(field);
    if (!validator || !validator->owner)
        return;
    if (!anew) {
        const std::optional<double> typed = validator->taken();
        // A text the value cannot take stays until the value itself changes.
        if (!typed && validator->lastValue == value)
            return;
        // What is being typed keeps its own form while it reads as the value.
        if (typed && *typed == value && field->hasFocus())
            return;
    }
    validator->lastValue = value;
    QString text = validator->owner->format(value);
    // A format that rounds (quantities show three decimals) would show another figure than the
    // owner holds: the value itself is shown then.
    if (TypedNumber::parse(text, validator->kind) != value)
        text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (field->text() == text)
        return;
    validator->showing = true;
    field->setText(text);
    validator->showing = false;
}

QString refusal(const QLineEdit *field)
{
    const TypedNumberValidator *validator = validatorOf(field);
    if (!validator)
        return {};
    const QString text = field->text();
    if (QString words = TypedNumber::refusal(text, validator->label, validator->kind); !words.isEmpty())
        return words;
    if (validator->need == Need::Optional)
        return {};
    const std::optional<double> value = TypedNumber::parse(text, validator->kind);
    if (!value)
        return TypedNumber::problem(validator->label, validator->kind);
    if (validator->need == Need::AboveZero && !(*value > 0))
        return QStringLiteral("%1 must be more than 0.").arg(validator->label);
    return {};
}

QString pastLimit(const QLineEdit *field)
{
    const TypedNumberValidator *validator = validatorOf(field);
    if (!validator || TypedNumber::check(field->text(), validator->kind) != TypedNumber::State::TooLarge)
        return {};
    return TypedNumber::tooLarge(validator->label);
}

QString refusalIn(const QWidget *scope)
{
    if (!scope)
        return {};
    QList<QLineEdit *> refusing;
    for (QLineEdit *field : scope->findChildren<QLineEdit *>()) {
        const TypedNumberValidator *validator = validatorOf(field);
        if (!validator || !validator->owner || field->window() != scope->window() || !field->isVisibleTo(scope)
            || !field->isEnabled() || field->isReadOnly())
            continue;
        if (field->hasFocus() && !refusal(field).isEmpty())
            return refusal(field);
        if (!refusal(field).isEmpty())
            refusing.append(field);
    }
    if (refusing.isEmpty())
        return {};
    const auto place = [scope](const QWidget *field) {
        const QPoint at = field->mapTo(scope, QPoint(0, 0));
        return std::pair(at.y(), at.x());
    };
    const auto first = std::min_element(refusing.begin(), refusing.end(),
                                        [&](const QLineEdit *a, const QLineEdit *b) { return place(a) < place(b); });
    return refusal(*first);
}

} // namespace NumberField
