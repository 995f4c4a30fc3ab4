#include "TaxAccountsScreen.h"

#include "screens/ledger/AccountLedgerDetailScreen.h"
#include "screens/ledger/TaxAccountRow.h"
#include "screens/ledger/TaxAccountsSide.h"
#include "screens/ledger/TaxOpeningAmount.h"
#include "screens/ledger/TaxOpeningPanel.h"
#include "services/ledger/AccountsLedgerService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/CurrencyFormat.h"
#include "services/core/LiveQuery.h"
#include "widgets/ActionRunner.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QLabel>
#include <QVBoxLayout>

struct TaxAccountsScreen::Read {
    QList<AccountBalance> balances;
    bool hasOpening = false;
};

TaxAccountsScreen::TaxAccountsScreen(const TaxAccountsSide &side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setObjectName(side.screenName);
    AppStyle::mark(this, AppStyle::Page);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(UiParts::appBar(this, side.title, [this] { Navigator::pop(this); }));

    const TaxAccountsSide *reading = &m_side;
    m_read = new LiveQuery<Read>([reading] { return _read(reading); }, {}, this);
    connect(m_read, &LiveQueryBase::changed, this, &TaxAccountsScreen::_onRead);
    m_runner = new ActionRunner(this);
    m_runner->setBusyChanged([this](bool busy) {
        m_saving = busy;
        _refresh();
    });
    // A save reloads the balances; a failed reload shows its own error view, and the save is
    // still said to have happened (it did).
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        auto loading = _loadBalances();
        co_await std::move(loading);
        co_return std::nullopt;
    });

    m_loadingPanel = UiParts::loadingPanel(this);
    column->addWidget(m_loadingPanel, 1);

    m_page = new ScrollPage({.background = AppColors::background, .margins = QMargins(), .columnMargins = QMargins(20, 16, 20, 24),
                             .spacing = 12, .maxColumnWidth = 760},
                            this);
    QWidget *content = m_page->column();
    QVBoxLayout *layout = m_page->columnLayout();
    layout->addWidget(Text::label(side.title, 22, QFont::Bold, AppColors::darkText, content, QStringLiteral("heading")));
    QLabel *line = Text::label(side.line, 13, QFont::Normal, AppColors::mutedText, content, QStringLiteral("headingLine"));
    line->setWordWrap(true);
    layout->addWidget(line);
    m_panel = new TaxOpeningPanel(side, content);
    connect(m_panel, &TaxOpeningPanel::toggleRequested, this, &TaxAccountsScreen::_toggleOpeningEditor);
    connect(m_panel, &TaxOpeningPanel::saveRequested, this, [this] { _saveOpening(); });
    layout->addWidget(m_panel);
    for (int i = 0; i < 3; ++i) {
        const QString type = side.accounts[i].type;
        m_rows[i] = new TaxAccountRow(side.accounts[i], [this, type] { _openLedger(type); }, content);
        layout->addWidget(m_rows[i]);
    }
    layout->addStretch();
    column->addWidget(m_page, 1);

    _refresh();
    _loadBalances();
}

QCoro::Task<TaxAccountsScreen::Read> TaxAccountsScreen::_read(const TaxAccountsSide *side)
{
    // The three balances are read at once; the opening check follows them.
    std::array<QCoro::Task<AccountBalance>, 3> reads{AccountsLedgerService::getBalanceByAccountType(side->accounts[0].type),
                                                     AccountsLedgerService::getBalanceByAccountType(side->accounts[1].type),
                                                     AccountsLedgerService::getBalanceByAccountType(side->accounts[2].type)};
    Read read;
    for (QCoro::Task<AccountBalance> &balance : reads)
        read.balances << co_await std::move(balance);
    auto checking = side->hasOpening();
    read.hasOpening = co_await std::move(checking);
    co_return read;
}

QCoro::Task<void> TaxAccountsScreen::_loadBalances()
{
    // Only the first load shows the progress indicator; a later one leaves the screen as it is.
    return m_read->refresh();
}

void TaxAccountsScreen::_onRead()
{
    // A failed load keeps the balances and the opening flag the last good load read.
    if (m_read->state() == LiveQueryBase::State::loaded) {
        m_hasOpening = m_read->rows().hasOpening;
        if (!m_editorOpen)
            _resetOpeningFields();
    }
    _refresh();
}

bool TaxAccountsScreen::isLoading() const
{
    return m_read->isLoading();
}

int TaxAccountsScreen::loadsFinished() const
{
    return m_read->loadsSettled();
}

double TaxAccountsScreen::balanceOf(const QString &accountType) const
{
    for (const AccountBalance &balance : m_read->rows().balances)
        if (balance.accountType == accountType)
            return balance.balance;
    return 0;
}

double TaxAccountsScreen::total() const
{
    double sum = 0;
    for (const TaxAccount &account : m_side.accounts)
        sum += balanceOf(account.type);
    return sum;
}

void TaxAccountsScreen::_resetOpeningFields()
{
    // The form sets the opening entries, which the server adds to whatever the accounts already
    // hold; it is offered only while none exists, so it starts from 0. Starting from the
    // balances would post them a second time when the form is saved unchanged.
    for (int i = 0; i < 3; ++i)
        m_panel->setFieldText(i, TaxOpeningAmount::text(0));
}

void TaxAccountsScreen::_toggleOpeningEditor()
{
    // Opening the form always starts afresh; closing it keeps what was typed.
    if (!m_editorOpen)
        _resetOpeningFields();
    m_editorOpen = !m_editorOpen;
    _refresh();
}

QCoro::Task<void> TaxAccountsScreen::_saveOpening()
{
    if (m_runner->isBusy())
        co_return;
    UiParts::dropFocusWithin(this);
    std::array<double, 3> amounts{};
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> amount = TaxOpeningAmount::read(m_panel->fieldText(i));
        if (!amount || *amount < 0) {
            MessageBar::show(this, QStringLiteral("Please enter valid amounts"));
            co_return;
        }
        amounts[i] = *amount;
    }
    const TaxAccountsSide *side = &m_side;
    auto saving = m_runner->run(
        [side, amounts]() -> QCoro::Task<QString> {
            co_await side->setOpening(amounts[0], amounts[1], amounts[2]);
            co_return side->savedMessage;
        },
        [this] {
            // Set at once: the form is offered only while no opening entry exists.
            m_editorOpen = false;
            m_hasOpening = true;
            _refresh();
        });
    co_await std::move(saving);
}

QCoro::Task<void> TaxAccountsScreen::_openLedger(QString accountType)
{
    auto *ledger = new AccountLedgerDetailScreen(accountType);
    auto opening = m_runner->load([ledger] { return Navigator::push(ledger); }, [this](const QVariant &) { _loadBalances(); });
    co_await std::move(opening);
}

void TaxAccountsScreen::_refresh()
{
    const bool loading = isLoading();
    const bool failed = m_read->isFailed();
    m_loadingPanel->setVisible(loading);
    // Later: "Retry" on this panel may be what is running now.
    if (m_errorPanel) {
        m_errorPanel->hide();
        m_errorPanel->deleteLater();
        m_errorPanel = nullptr;
    }
    if (!loading && failed) {
        m_errorPanel = UiParts::errorPanel(this, m_side.loadFailure, [this] { _loadBalances(); });
        static_cast<QVBoxLayout *>(layout())->addWidget(m_errorPanel, 1);
    }
    m_page->setVisible(!loading && !failed);
    m_panel->present(CurrencyFormat::format(total()), m_hasOpening, m_editorOpen, m_saving);
    for (int i = 0; i < 3; ++i)
        m_rows[i]->setBalance(CurrencyFormat::format(balanceOf(m_side.accounts[i].type)));
}
