#include "CalendarDialog.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A year typed into the calendar's header (its own year field, shown when the year is clicked)
// becomes the year of the chosen day - the same day and month, held in the calendar's range -
// not only of the page shown: when the field is left, by Enter, or by OK. Enter there takes the
// year and stays: left to itself, the key would also reach the dialog and close it with the day
// chosen before.
class TypedYear : public QObject {
public:
    TypedYear(QCalendarWidget *calendar, QSpinBox *year) : QObject(calendar), m_calendar(calendar), m_year(year)
    {
        setObjectName(QStringLiteral("typedYear"));
        // After the calendar's own handling, which closes the field and turns the page.
        connect(year, &QSpinBox::editingFinished, this, [this] {
            if (m_typed)
                choose();
        });
        year->installEventFilter(this);
    }

    // Takes what was typed, if anything, and closes the field.
    void finish()
    {
        if (!m_typed)
            return;
        if (m_year->isVisible()) {
            m_year->interpretText();
            emit m_year->editingFinished();
        } else {
            choose();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_year && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                finish();
                m_calendar->setFocus();
                return true;
            }
            m_typed = key != Qt::Key_Escape && key != Qt::Key_Tab && key != Qt::Key_Backtab;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void choose()
    {
        m_typed = false;
        const QDate chosen = m_calendar->selectedDate();
        const QDate first(m_year->value(), chosen.month(), 1);
        if (!first.isValid())
            return;
        const QDate day = first.addDays(std::min(chosen.day(), first.daysInMonth()) - 1);
        m_calendar->setSelectedDate(std::clamp(day, m_calendar->minimumDate(), m_calendar->maximumDate()));
    }

    QCalendarWidget *m_calendar;
    QSpinBox *m_year;
    bool m_typed = false;
};

} // namespace

namespace CalendarDialog {

void nameArrows(QCalendarWidget *calendar)
{
    if (auto *previous = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_prevmonth")))
        previous->setAccessibleName(QStringLiteral("Previous month"));
    if (auto *next = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_nextmonth")))
        next->setAccessibleName(QStringLiteral("Next month"));
}

QDialog *open(QWidget *owner, const QString &name, const QString &title, const QDate &first, const QDate &last,
              const QDate &initial, std::function<void(QDate)> onPicked)
{
    auto *dialog = new QDialog(owner);
    dialog->setObjectName(name + QStringLiteral("Picker"));
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Wide enough for the month and year header and seven readable day columns.
    dialog->setMinimumSize(380, 320);
    auto *layout = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(name + QStringLiteral("Calendar"));
    calendar->setGridVisible(false);
    QDate start = initial;
    if (first.isValid() && last.isValid()) {
        calendar->setDateRange(first, last);
        start = std::clamp(start, first, last);
    }
    calendar->setSelectedDate(start);
    nameArrows(calendar);
    auto *year = calendar->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
    auto *typedYear = year ? new TypedYear(calendar, year) : nullptr;
    layout->addWidget(calendar, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // OK takes a year still being typed.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, typedYear] {
        if (typedYear)
            typedYear->finish();
        dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    QObject::connect(dialog, &QDialog::accepted, owner,
                     [calendar, onPicked = std::move(onPicked)] { onPicked(calendar->selectedDate()); });
    dialog->open();
    return dialog;
}

} // namespace CalendarDialog
