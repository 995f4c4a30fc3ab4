#pragma once

#include "models/TaxRate.h"
#include "services/quotations/QuotationPricing.h"

#include <QDialog>
#include <QList>
#include <optional>

class QComboBox;
class QLineEdit;

// The line sheet ("editLineSheet"): quantity, entered price, price type and (while tax is on)
// the tax template, with "No Tax" as an explicit choice that sticks. Accepted only with figures
// that would be stored as shown.
class SalesDocLineSheet : public QDialog {
public:
    // `cost` is shown beside the price when `showCost` and it is above zero.
    SalesDocLineSheet(QWidget *parent, const QuotationDraftLine &line, const QList<TaxRate> &rates, bool taxEnabled,
                      const std::optional<TaxRate> &itemRate, double cost, bool showCost);

    QuotationDraftLine line() const { return m_line; }

private:
    void _submit();

    QuotationDraftLine m_line;
    QList<TaxRate> m_rates;
    QLineEdit *m_qty;
    QLineEdit *m_price;
    QComboBox *m_mode;
    QComboBox *m_tax = nullptr;
};
