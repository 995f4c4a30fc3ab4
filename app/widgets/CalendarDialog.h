#pragma once

#include <QDate>
#include <QString>

#include <functional>

class QCalendarWidget;
class QDialog;
class QWidget;

// A calendar in a small window of its own, with OK and Cancel. It opens without blocking and
// belongs to `owner`, so a pick never reaches an owner that is gone; `onPicked` runs on OK only.
// A year typed into its header moves the chosen day to that year (Enter there takes it and
// leaves the calendar open).
// Named `name` + "Picker" (the dialog) and `name` + "Calendar".
namespace CalendarDialog {
QDialog *open(QWidget *owner, const QString &name, const QString &title, const QDate &first, const QDate &last,
              const QDate &initial, std::function<void(QDate)> onPicked);
// Names the month arrows of `calendar` (they show only an arrow) for assistive tools.
void nameArrows(QCalendarWidget *calendar);
}
