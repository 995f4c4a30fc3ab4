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
            return Acceptable;
        case TypedNumber::State::Partial:
            return Intermediate;
        case TypedNumber::State::TooLarge:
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
}

} // namespace NumberField
