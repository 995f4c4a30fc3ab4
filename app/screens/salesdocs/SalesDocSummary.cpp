/*
 * Builds a summary row with an empty value and finds the label to fill later by taking the row's
 * last item.
 */
#include "SalesDocSummary.h"

#include "SalesDocParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace SalesDocSummary {

QLabel *addRow(QVBoxLayout *column, QWidget *card, const QString &label, const QString &name, bool strong)
{
    QHBoxLayout *row = SalesDocParts::summaryRow(card, label, QString(), name, strong);
    column->addLayout(row);
    return qobject_cast<QLabel *>(row->itemAt(row->count() - 1)->widget());
}

} // namespace SalesDocSummary
