#include "CalendarDialog.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <algorithm>

namespace CalendarDialog {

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
    layout->addWidget(calendar, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    QObject::connect(dialog, &QDialog::accepted, owner,
                     [calendar, onPicked = std::move(onPicked)] { onPicked(calendar->selectedDate()); });
    dialog->open();
    return dialog;
}

} // namespace CalendarDialog
