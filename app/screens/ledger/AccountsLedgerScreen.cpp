/*
 * Draws a grid of account balances and opens the tapped account's own screen. readBalances gathers
 * the balances and the tax setting into one LedgerBalances, which the LiveQuery in m_balances
 * holds; its changed signal runs _redraw, which drops the old widgets and builds the page again
 * from that result. A tap goes through m_runner to Navigator, and the return starts _loadBalances
 * again unless a tax screen answers false. Cards keep no figures to update in place, so a new
 * amount shows up through a redraw.
 */
#include "AccountsLedgerScreen.h"

#include "widgets/UiParts.h"
#include "screens/ledger/LedgerSheet.h"
#include "screens/ledger/AccountLedgerDetailScreen.h"
#include "screens/ledger/TaxLedgerScreens.h"
#include "services/business/TaxPrefService.h"
#include "services/core/LiveQuery.h"
#include "services/ledger/AccountsLedgerService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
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
    // `tone` names the account's colour in AppColors.
    BalanceCard(const QString &name, const QString &icon, const QString &title, double amount, const QString &tone,
                std::function<void()> onTap, QWidget *parent)
        : TapFrame(std::move(onTap), parent)
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        AppStyle::mark(this, AppStyle::LedgerAccountCard);
        setMinimumHeight(116);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        QLabel *badge = toned(UiParts::text(icon, this, 15, true), AppStyle::LedgerAccountGlyph, tone);
        badge->setFixedSize(38, 38);
        badge->setAlignment(Qt::AlignCenter);
        column->addWidget(badge);
        column->addWidget(toned(UiParts::text(title, this, 10), AppStyle::Ink, QStringLiteral("brand")));
        // Money the business does not have (cash or bank below zero) never reads as good news.
        const bool negative = std::llround(amount * 100) < 0;
        // The sign is judged in whole paise, so rounding noise does not turn a card red: -0.004
        // gives llround(-0.4) = 0 and keeps the account's tone, while -0.006 gives -1 and takes
        // "error".
        QLabel *value = toned(UiParts::text(CurrencyFormat::format(amount), this, 15, true), AppStyle::Ink,
                              negative ? QStringLiteral("error") : tone);
        value->setObjectName(name + QStringLiteral("Amount"));
        column->addWidget(value);
    }

private:
    // Hands back the label it was given, so marking can be nested inside the call that creates or
    // adds it.
    static QLabel *toned(QLabel *label, AppStyle::Look look, const QString &tone)
    {
        AppStyle::mark(label, look);
        AppStyle::setState(label, "tone", tone);
        return label;
    }
};

} // namespace

namespace {
QCoro::Task<LedgerBalances> readBalances()
{
    // Both reads start at once; either failing fails the load.
    QCoro::Task<QList<AccountBalance>> balancesRead = AccountsLedgerService::getAllBalances();
    // A QCoro task runs from the call, not from the co_await, so this read is already under way
    // while the balances are awaited below. Awaiting in the declarations would run the two one
    // after the other.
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
    AppStyle::mark(this, AppStyle::Page);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);

    m_runner = new ActionRunner(this);
    m_balances = new LiveQuery<LedgerBalances>(&readBalances, {LiveTable::AccountBalances}, this);
    // Connected before the first load starts, so that load's outcome cannot be missed.
    connect(m_balances, &LiveQueryBase::changed, this, &AccountsLedgerScreen::_redraw);

    _redraw();
    // The task is not awaited: a constructor cannot suspend, and a QCoro coroutine runs on after
    // its Task is dropped. The result arrives through the changed signal.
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

// Takes the first row of that type. An account without a row counts as 0, so callers cannot tell
// it from one whose balance is zero.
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
    // Loading is tested before failure, so the loading panel wins if both hold.
    if (isLoading()) {
        m_body->addWidget(UiParts::loadingPanel(this));
        return;
    }
    if (m_balances->isFailed()) {
        m_body->addWidget(UiParts::errorPanel(this, QStringLiteral("Failed to load balances"), [this] { _loadBalances(); }));
        return;
    }
    auto *page = new ScrollPage({AppColors::background, QMargins(), QMargins(20, 16, 20, 24), 14, 1020}, this);
    QWidget *column = page->column();
    QVBoxLayout *layout = page->columnLayout();
    QLabel *intro = UiParts::muted(QStringLiteral("Track cash, bank, liability, and receivable balances in one place."), column);
    layout->addWidget(intro);

    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    // Captures by reference because it is called only while _redraw runs; the tap handlers outlive
    // this call and must capture by value.
    const auto card = [&](int row, int col, const QString &name, const QString &icon, const QString &title, double amount,
                          const QString &color, std::function<void()> onTap) {
        grid->addWidget(new BalanceCard(name, icon, title, amount, color, std::move(onTap), column), row, col);
    };
    const auto open = [this](const QString &type) { return [this, type] { _openAccount(type); }; };
    // The amount is looked up by the literal and the screen opened by the constant, so both have
    // to name the same account.
    card(0, 0, QStringLiteral("cashCard"), QStringLiteral("₹"), QStringLiteral("Cash in Hand"), balanceOf("cash"),
         QStringLiteral("success"), open(AccountType::cash));
    card(0, 1, QStringLiteral("bankCard"), QStringLiteral("🏦"), QStringLiteral("Bank Balance"), balanceOf("bank"),
         QStringLiteral("bank"), open(AccountType::bank));
    card(1, 0, QStringLiteral("liabilityCard"), QStringLiteral("↘"), QStringLiteral("Liability"), balanceOf("liability"),
         QStringLiteral("loss"), open(AccountType::liability));
    card(1, 1, QStringLiteral("receivableCard"), QStringLiteral("↗"), QStringLiteral("Receivable"),
         balanceOf("receivable"), QStringLiteral("receivable"), open(AccountType::receivable));
    if (m_balances->rows().taxEnabled) {
        // Missing components add 0: credits of 90 and 90 with no IGST row give 180. The card's
        // sign test then sees only the sum, so a negative part can be hidden by a larger positive
        // one.
        const double input = balanceOf("input_cgst_credit") + balanceOf("input_sgst_credit") + balanceOf("input_igst_credit");
        const double output =
            balanceOf("output_cgst_payable") + balanceOf("output_sgst_payable") + balanceOf("output_igst_payable");
        card(2, 0, QStringLiteral("inputTaxCard"), QStringLiteral("◫"), QStringLiteral("Input Tax Credit"), input,
             QStringLiteral("inputTax"), [this] { _openTaxScreen(true); });
        card(2, 1, QStringLiteral("outputTaxCard"), QStringLiteral("❝"), QStringLiteral("Output Tax Liability"), output,
             QStringLiteral("loss"), [this] { _openTaxScreen(false); });
    }
    layout->addLayout(grid);

    QFrame *how = UiParts::card(column);
    how->setObjectName(QStringLiteral("howThisWorks"));
    how->layout()->addWidget(UiParts::text(QStringLiteral("How this works"), how, 11, true));
    how->layout()->addWidget(UiParts::muted(QStringLiteral("Open any account card to set opening balance, add or reduce "
                                                           "entries, review running balance, and manage entry history."),
                                            how));
    layout->addWidget(how);
    // Takes up spare height, keeping the cards together at the top.
    layout->addStretch();
    m_body->addWidget(page);
}

// The type is taken by value, so the coroutine frame owns its copy and does not depend on the card
// that was tapped, which a redraw may discard.
QCoro::Task<void> AccountsLedgerScreen::_openAccount(QString accountType)
{
    auto *account = new AccountLedgerDetailScreen(accountType);
    // The answer is ignored here: coming back from an account reloads whether or not anything was
    // changed.
    auto loading = m_runner->load([account] { return Navigator::push(account); }, [this](const QVariant &) { _loadBalances(); });
    co_await std::move(loading);
}

QCoro::Task<void> AccountsLedgerScreen::_openTaxScreen(bool input)
{
    // The cast gives both branches of the conditional one pointer type; the two screen classes
    // have no implicit conversion to each other.
    QWidget *screen = input ? static_cast<QWidget *>(new InputTaxCreditScreen) : new OutputTaxLiabilityScreen;
    // The type is checked before the value because an empty QVariant also converts to false. Only
    // a real bool false skips the reload; true, an empty answer or another type leads to one.
    auto loading = m_runner->load([screen] { return Navigator::push(screen); }, [this](const QVariant &answer) {
        // A tax screen that answers false changed nothing.
        if (answer.typeId() == QMetaType::Bool && !answer.toBool())
            return;
        _loadBalances();
    });
    co_await std::move(loading);
}
