#include "AccountsLedgerScreen.h"

#include "widgets/UiParts.h"
#include "screens/ledger/LedgerSheet.h"
#include "screens/ledger/AccountLedgerDetailScreen.h"
#include "screens/ledger/TaxLedgerScreens.h"
#include "services/business/TaxPrefService.h"
#include "services/core/LiveQuery.h"
#include "services/ledger/AccountsLedgerService.h"
#include "theme/AppColors.h"
#include "utils/CurrencyFormat.h"
#include "widgets/ActionRunner.h"
#include "widgets/Navigator.h"
#include "widgets/ScrollPage.h"
#include "widgets/TapFrame.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A balance card: the whole card answers a tap.
class BalanceCard : public TapFrame {
public:
    BalanceCard(const QString &name, const QString &icon, const QString &title, double amount, const QColor &color,
                std::function<void()> onTap, QWidget *parent)
        : TapFrame(std::move(onTap), parent)
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("#%1 { background: #FFFFFF; border: 1px solid #DED9D3; border-radius: 16px; }")
                          .arg(name));
        setMinimumHeight(116);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        QLabel *badge = UiParts::text(icon, this, 15, true, color.name());
        badge->setFixedSize(38, 38);
        badge->setAlignment(Qt::AlignCenter);
        QColor tint = color;
        tint.setAlpha(30);
        badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); color: %5; border-radius: 10px;")
                                 .arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alpha()).arg(color.name()));
        column->addWidget(badge);
        column->addWidget(UiParts::text(title, this, 10, false, QStringLiteral("#6B5A4E")));
        // Money the business does not have (cash or bank below zero) never reads as good news.
        const bool negative = std::llround(amount * 100) < 0;
        QLabel *value = UiParts::text(CurrencyFormat::format(amount), this, 15, true,
                                      (negative ? AppColors::error : color).name());
        value->setObjectName(name + QStringLiteral("Amount"));
        column->addWidget(value);
    }
};

} // namespace

namespace {
QCoro::Task<LedgerBalances> readBalances()
{
    // Both reads start at once; either failing fails the load.
    QCoro::Task<QList<AccountBalance>> balancesRead = AccountsLedgerService::getAllBalances();
    QCoro::Task<bool> taxRead = TaxPrefService::isTaxEnabled();
    LedgerBalances read;
    read.balances = co_await std::move(balancesRead);
    read.taxEnabled = co_await std::move(taxRead);
    co_return read;
}
} // namespace

AccountsLedgerScreen::AccountsLedgerScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("accountsLedgerScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#accountsLedgerScreen { background: #F5F3F0; }"));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);

    m_runner = new ActionRunner(this);
    m_balances = new LiveQuery<LedgerBalances>(&readBalances, {LiveTable::AccountBalances}, this);
    connect(m_balances, &LiveQueryBase::changed, this, &AccountsLedgerScreen::_redraw);

    _redraw();
    _loadBalances();
}

// Loads overlap (realtime, a return from an account, "Retry"): only the latest applies.
QCoro::Task<void> AccountsLedgerScreen::_loadBalances()
{
    return m_balances->refresh();
}

bool AccountsLedgerScreen::isLoading() const
{
    return m_balances->isLoading();
}

int AccountsLedgerScreen::loadsStarted() const
{
    return m_balances->loadsStarted();
}

int AccountsLedgerScreen::loadsFinished() const
{
    return m_balances->loadsSettled();
}

double AccountsLedgerScreen::balanceOf(const QString &accountType) const
{
    for (const AccountBalance &balance : m_balances->rows().balances)
        if (balance.accountType == accountType)
            return balance.balance;
    return 0;
}

void AccountsLedgerScreen::_redraw()
{
    discardLayoutWidgets(m_body);
    if (isLoading()) {
        m_body->addWidget(UiParts::loadingPanel(this));
        return;
    }
    if (m_balances->isFailed()) {
        m_body->addWidget(UiParts::errorPanel(this, QStringLiteral("Failed to load balances"), [this] { _loadBalances(); }));
        return;
    }
    auto *page = new ScrollPage({QColor(0xF5, 0xF3, 0xF0), QMargins(), QMargins(20, 16, 20, 24), 14, 1020}, this);
    QWidget *column = page->column();
    QVBoxLayout *layout = page->columnLayout();
    QLabel *intro = UiParts::muted(QStringLiteral("Track cash, bank, liability, and receivable balances in one place."), column);
    layout->addWidget(intro);

    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    const auto card = [&](int row, int col, const QString &name, const QString &icon, const QString &title, double amount,
                          const QColor &color, std::function<void()> onTap) {
        grid->addWidget(new BalanceCard(name, icon, title, amount, color, std::move(onTap), column), row, col);
    };
    const auto open = [this](const QString &type) { return [this, type] { _openAccount(type); }; };
    card(0, 0, QStringLiteral("cashCard"), QStringLiteral("₹"), QStringLiteral("Cash in Hand"), balanceOf("cash"),
         QColor(0x2E, 0x7D, 0x32), open(AccountType::cash));
    card(0, 1, QStringLiteral("bankCard"), QStringLiteral("🏦"), QStringLiteral("Bank Balance"), balanceOf("bank"),
         QColor(0x15, 0x65, 0xC0), open(AccountType::bank));
    card(1, 0, QStringLiteral("liabilityCard"), QStringLiteral("↘"), QStringLiteral("Liability"), balanceOf("liability"),
         QColor(0xC6, 0x28, 0x28), open(AccountType::liability));
    card(1, 1, QStringLiteral("receivableCard"), QStringLiteral("↗"), QStringLiteral("Receivable"),
         balanceOf("receivable"), QColor(0xEF, 0x6C, 0x00), open(AccountType::receivable));
    if (m_balances->rows().taxEnabled) {
        const double input = balanceOf("input_cgst_credit") + balanceOf("input_sgst_credit") + balanceOf("input_igst_credit");
        const double output =
            balanceOf("output_cgst_payable") + balanceOf("output_sgst_payable") + balanceOf("output_igst_payable");
        card(2, 0, QStringLiteral("inputTaxCard"), QStringLiteral("◫"), QStringLiteral("Input Tax Credit"), input,
             QColor(0x6D, 0x4C, 0x41), [this] { _openTaxScreen(true); });
        card(2, 1, QStringLiteral("outputTaxCard"), QStringLiteral("❝"), QStringLiteral("Output Tax Liability"), output,
             QColor(0xC6, 0x28, 0x28), [this] { _openTaxScreen(false); });
    }
    layout->addLayout(grid);

    QFrame *how = UiParts::card(column);
    how->setObjectName(QStringLiteral("howThisWorks"));
    how->layout()->addWidget(UiParts::text(QStringLiteral("How this works"), how, 11, true));
    how->layout()->addWidget(UiParts::muted(QStringLiteral("Open any account card to set opening balance, add or reduce "
                                                           "entries, review running balance, and manage entry history."),
                                            how));
    layout->addWidget(how);
    layout->addStretch();
    m_body->addWidget(page);
}

QCoro::Task<void> AccountsLedgerScreen::_openAccount(QString accountType)
{
    auto *account = new AccountLedgerDetailScreen(accountType);
    auto loading = m_runner->load([account] { return Navigator::push(account); }, [this](const QVariant &) { _loadBalances(); });
    co_await std::move(loading);
}

QCoro::Task<void> AccountsLedgerScreen::_openTaxScreen(bool input)
{
    QWidget *screen = input ? static_cast<QWidget *>(new InputTaxCreditScreen) : new OutputTaxLiabilityScreen;
    auto loading = m_runner->load([screen] { return Navigator::push(screen); }, [this](const QVariant &answer) {
        // A tax screen that answers false changed nothing.
        if (answer.typeId() == QMetaType::Bool && !answer.toBool())
            return;
        _loadBalances();
    });
    co_await std::move(loading);
}
