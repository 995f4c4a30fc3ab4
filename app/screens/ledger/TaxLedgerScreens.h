#pragma once

#include <QWidget>

// The input tax credit and output tax liability screens, until the reports and taxes work
// builds them: each says what it will show. They close with no answer, so the ledger reloads.
class InputTaxCreditScreen : public QWidget {
    Q_OBJECT
public:
    explicit InputTaxCreditScreen(QWidget *parent = nullptr);
};

class OutputTaxLiabilityScreen : public QWidget {
    Q_OBJECT
public:
    explicit OutputTaxLiabilityScreen(QWidget *parent = nullptr);
};
