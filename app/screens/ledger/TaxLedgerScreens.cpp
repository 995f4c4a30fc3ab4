#include "TaxLedgerScreens.h"

#include "widgets/UiParts.h"
#include "widgets/Navigator.h"

#include <QVBoxLayout>

namespace {
void build(QWidget *screen, const QString &name, const QString &title, const QString &what)
{
    screen->setObjectName(name);
    screen->setAttribute(Qt::WA_StyledBackground);
    screen->setStyleSheet(QStringLiteral("#%1 { background: #F5F3F0; }").arg(name));
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(UiParts::appBar(screen, title, [screen] { Navigator::pop(screen); }));
    column->addWidget(UiParts::emptyPanel(screen, title, what), 1);
}
} // namespace

InputTaxCreditScreen::InputTaxCreditScreen(QWidget *parent) : QWidget(parent)
{
    build(this, QStringLiteral("inputTaxCreditScreen"), QStringLiteral("Input Tax Credit"),
          QStringLiteral("This screen will show the input CGST, SGST and IGST credit balances with links to their "
                         "ledgers, and set the one-time opening input tax credit. It is not available yet."));
}

OutputTaxLiabilityScreen::OutputTaxLiabilityScreen(QWidget *parent) : QWidget(parent)
{
    build(this, QStringLiteral("outputTaxLiabilityScreen"), QStringLiteral("Output Tax Liability"),
          QStringLiteral("This screen will show the output CGST, SGST and IGST payable balances with links to their "
                         "ledgers, and set the one-time opening output tax. It is not available yet."));
}
