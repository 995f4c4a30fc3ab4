/*
 * Keeps a pick button and a clear button in step with one optional date. Both setDate() and
 * setClearable() end in _show(), which redraws the two buttons from the stored state. A pick or a
 * clear by the user stores the date and then emits chosen(), while setDate() called from code
 * stays silent.
 */
#include "DateField.h"

#include "AppGlyphs.h"
#include "CalendarDialog.h"
#include "IconButton.h"
#include "theme/AppStyle.h"
#include "utils/DateText.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

DateField::DateField(const QString &name, const QString &hint, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_hint(hint)
    , m_button(new QPushButton(this))
    , m_clear(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button->setObjectName(name + QStringLiteral("Button"));
    m_button->setMinimumHeight(38);
    AppStyle::mark(m_button, AppStyle::ChoiceCard);
    connect(m_button, &QPushButton::clicked, this, &DateField::pick);
    m_clear->setObjectName(name + QStringLiteral("Clear"));
    m_clear->setText(AppGlyphs::close);
    m_clear->setToolTip(QStringLiteral("Clear"));
    IconButton::mark(m_clear);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        setDate(std::nullopt);
        emit chosen(std::nullopt);
    });
    row->addWidget(m_button, 1);
    row->addWidget(m_clear);
    _show();
}

void DateField::setDate(std::optional<QDate> date)
{
    m_date = date;
    _show();
}

void DateField::setRange(const QDate &first, const QDate &last)
{
    m_first = first;
    m_last = last;
}

void DateField::setClearable(bool clearable)
{
    m_clearable = clearable;
    _show();
}

void DateField::_show()
{
    m_button->setText(QStringLiteral("\U0001F4C5  ")
                      + (m_date ? DateText::day(*m_date) : m_hint));
    m_clear->setVisible(m_clearable && m_date.has_value());
}

void DateField::pick()
{
    // The calendar opens on the held date, else on the first day of the range, else on today: no
    // date and a range from 1 March opens on 1 March.
    const QDate initial = m_date.value_or(m_first.isValid() ? m_first : QDate::currentDate());
    CalendarDialog::open(this, m_name, m_hint, m_first, m_last, initial, [this](QDate picked) {
        // Stored before the signal, so a slot that reads date() sees the new day.
        setDate(picked);
        emit chosen(m_date);
    });
}
