#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace SalesDocSummary {
// Adds "label ........ value" to `column` of `card` and answers the value, named `name` and
// empty until set; larger and bold when `strong`.
QLabel *addRow(QVBoxLayout *column, QWidget *card, const QString &label, const QString &name, bool strong);
} // namespace SalesDocSummary
