#include "NumberField.h"

#include "widgets/MessageBar.h"

#include <QLineEdit>
#include <QValidator>

namespace {

class TypedNumberValidator : public QValidator {
public:
    TypedNumberValidator(TypedNumber::Kind kind, const QString &label, QObject *parent)
        : QValidator(parent), m_kind(kind), m_label(label)
    {
    }

    // Why the last text refused was refused, for the message the field shows.
    QString lastRefusal() const { return m_lastRefusal; }
    TypedNumber::Kind kind() const { return m_kind; }
    QString label() const { return m_label; }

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
        switch (TypedNumber::check(input, m_kind)) {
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
        m_lastRefusal = TypedNumber::refusal(input, m_label, m_kind);
        return Invalid;
    }

private:
    TypedNumber::Kind m_kind;
    QString m_label;
    mutable QString m_lastRefusal;
};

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
        if (TypedNumber::check(text, validator->kind()) == TypedNumber::State::TooLarge)
            MessageBar::show(field, TypedNumber::tooLarge(validator->label()));
    });
}

QString pastLimit(const QLineEdit *field)
{
    const auto *validator = dynamic_cast<const TypedNumberValidator *>(field->validator());
    if (!validator || TypedNumber::check(field->text(), validator->kind()) != TypedNumber::State::TooLarge)
        return {};
    return TypedNumber::tooLarge(validator->label());
}

} // namespace NumberField
