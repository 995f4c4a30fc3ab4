#include "DateField.h"
#include "utils/DateText.h"

#include "AppGlyphs.h"
#include "IconButton.h"
#include "theme/AppStyle.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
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
    auto *dialog = new QDialog(this);
    dialog->setObjectName(m_name + QStringLiteral("Picker"));
    dialog->setWindowTitle(m_hint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(m_name + QStringLiteral("Calendar"));
    QDate initial = m_date.value_or(m_first.isValid() ? m_first : QDate::currentDate());
    if (m_first.isValid() && m_last.isValid()) {
        calendar->setDateRange(m_first, m_last);
        initial = std::clamp(initial, m_first, m_last);
    }
    calendar->setSelectedDate(initial);
    layout->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog is a child of this field: its answer never reaches a field that is gone.
    connect(dialog, &QDialog::accepted, this, [this, calendar] {
        setDate(calendar->selectedDate());
        emit chosen(m_date);
    });
    dialog->open();
}
