#pragma once

#include "widgets/TapFrame.h"

struct TaxAccount;
class QLabel;

// One GST account on a tax screen: a tinted glyph, title and subtitle, the balance in the
// account's colour and a chevron; a tap opens the account's ledger.
class TaxAccountRow : public TapFrame {
public:
    TaxAccountRow(const TaxAccount &account, std::function<void()> onTap, QWidget *parent);
    void setBalance(const QString &money);

private:
    QLabel *m_balance;
};
