#include "NumberField.h"

#include "widgets/MessageBar.h"

#include <QLineEdit>
#include <QValidator>

namespace {

class TypedNumberValidator : public QValidator {
public:
    TypedNumberValidator(TypedNumber::Kind kind, QObject *parent) : QValidator(parent), m_kind(kind) {}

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
        case TypedNumber::State::Invalid:
            break;
        }
        return Invalid;
    }

private:
    TypedNumber::Kind m_kind;
};

} // namespace

namespace NumberField {

void attach(QLineEdit *field, const QString &label, TypedNumber::Kind kind)
{
    field->setValidator(new TypedNumberValidator(kind, field));
    field->setInputMethodHints(kind == TypedNumber::Kind::Whole ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
    QObject::connect(field, &QLineEdit::inputRejected, field,
                     [field, label, kind] { MessageBar::show(field, TypedNumber::problem(label, kind)); });
}

} // namespace NumberField
