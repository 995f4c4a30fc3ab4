#include "CodeBoxes.h"

#include "theme/AppStyle.h"
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QValidator>

namespace {

// A box takes digits only: a pasted code keeps its digits ("123 456" -> "123456"), which the
// row then spreads over the boxes.
class DigitValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override
    {
        QString digits;
        for (const QChar c : input)
            if (c.isDigit() && c.unicode() < 128)
                digits += c;
        if (input.isEmpty())
            return Acceptable;
        if (digits.isEmpty())
            return Invalid;
        input = digits;
        position = int(qMin<qsizetype>(position, digits.size()));
        return Acceptable;
    }
};

} // namespace

CodeBoxes::CodeBoxes(QWidget *parent, int spacing) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (int i = 0; i < length; ++i) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("otpBox%1").arg(i));
        box->setFixedSize(48, 56);
        box->setMaxLength(64); // room for a pasted message around the code; only its digits stay
        box->setAlignment(Qt::AlignCenter);
        box->setValidator(new DigitValidator(box));
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        AppStyle::mark(box, AppStyle::CodeBox);
        // A line edit draws its own rounded frame; a styled background would draw its corners twice.
        box->setAttribute(Qt::WA_StyledBackground, false);
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString &text) { _onDigitChanged(i, text); });
        m_boxes.append(box);
        if (i > 0 && spacing == 0)
            row->addStretch();
        row->addWidget(box);
    }
}

QString CodeBoxes::code() const
{
    QString joined;
    for (const QLineEdit *box : m_boxes)
        joined += box->text();
    return joined;
}

void CodeBoxes::focusFirst()
{
    m_boxes.first()->setFocus();
}

void CodeBoxes::_announce()
{
    Q_EMIT changed();
    if (isComplete())
        Q_EMIT completed();
}

void CodeBoxes::_spreadDigits(int index, const QString &digits)
{
    // A whole code fills every box, wherever it was pasted; a few digits fill on from the box.
    const int start = digits.size() >= length ? 0 : index;
    for (int k = 0; k < length - start; ++k) {
        const QSignalBlocker quiet(m_boxes[start + k]);
        m_boxes[start + k]->setText(k < digits.size() ? QString(digits.at(k)) : m_boxes[start + k]->text().left(1));
    }
    m_boxes[qMin(start + int(digits.size()), length - 1)]->setFocus();
    _announce();
}

void CodeBoxes::_onDigitChanged(int index, const QString &text)
{
    if (text.size() > 1) {
        // Not from inside the box's own change.
        QTimer::singleShot(0, this, [this, index, text] { _spreadDigits(index, text); });
        return;
    }
    if (text.size() == 1 && index < length - 1)
        m_boxes[index + 1]->setFocus();
    _announce();
}

bool CodeBoxes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int index = int(m_boxes.indexOf(qobject_cast<QLineEdit *>(watched)));
        auto *key = static_cast<QKeyEvent *>(event);
        if (index > 0 && key->key() == Qt::Key_Backspace && !key->isAutoRepeat() && m_boxes[index]->text().isEmpty()) {
            m_boxes[index - 1]->clear();
            m_boxes[index - 1]->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
