/*
 * Shows one loan with its three figures and its movements, and records money coming back on it. A
 * LiveQuery reads the loan and its movements together; when it reports a change, the constructor's
 * handler updates m_loan and calls _redraw, which throws the old content away and builds the page
 * again from m_loan and the query's rows. The record button starts _record, which asks for a
 * payment and books it through m_runner. The runner has _loadData as its reload step and also
 * triggers _redraw when its busy state changes, so the widgets hold no state of their own.
 */
#include "UdharDetailScreen.h"

#include "widgets/UiParts.h"
#include "screens/ledger/LedgerSheets.h"
#include "screens/ledger/LedgerText.h"
#include "services/core/LiveQuery.h"
#include "services/ledger/UdharService.h"
#include "services/purchases/ExpenseService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/CurrencyFormat.h"
#include "widgets/ActionRunner.h"
#include "widgets/Navigator.h"
#include "widgets/ScrollPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The tones (AppColors' names) of the loan and its movements.
const QString green = QStringLiteral("success");
const QString red = QStringLiteral("loss");
// Also the tone of the "Open" badge, whichever way the loan runs; the panel of an open loan uses
// it only for money lent.
const QString orangeBrown = QStringLiteral("loanGiven");
const QString brown = QStringLiteral("loanTaken");

// Hands back the same pointer with its concrete type, so a widget can be created, toned and added
// to a layout in one expression.
template <typename Widget>
Widget *toned(Widget *widget, AppStyle::Look look, const QString &tone)
{
    AppStyle::mark(widget, look);
    AppStyle::setState(widget, "tone", tone);
    return widget;
}
} // namespace

// The type picks the wording and the account label goes in the brackets: "repaid" gives "Repaid
// (from ...)". A type that is none of the three tested here reads as a payment received, and
// _movementCard likewise treats it as incoming money, so a new type needs a branch in both places.
QString UdharDetailScreen::movementLabel(const UdharTransaction &movement)
{
    const QString account = ExpenseService::accountLabel(movement.sourceAccount);
    if (movement.type == QLatin1String("given"))
        return QStringLiteral("Loan Given (via ") + account + QLatin1Char(')');
    if (movement.type == QLatin1String("taken"))
        return QStringLiteral("Loan Taken (in ") + account + QLatin1Char(')');
    if (movement.type == QLatin1String("repaid"))
        return QStringLiteral("Repaid (from ") + account + QLatin1Char(')');
    return QStringLiteral("Payment Received (in ") + account + QLatin1Char(')');
}

// The result of one read. An empty loan means that there was no id to read by or that no entry was
// found; the screen then keeps the loan it already has.
struct UdharDetailScreen::LoanRead {
    std::optional<UdharEntry> loan;
    QList<UdharTransaction> movements;
};

// m_loan is declared before m_read, so it is already set when the reader copies its id. That copy
// is fixed: later changes to m_loan don't alter which loan is read. The body must set m_body,
// m_title and m_runner before the first _redraw, which uses all three.
UdharDetailScreen::UdharDetailScreen(UdharEntry loan, QWidget *parent)
    : QWidget(parent)
    , m_loan(std::move(loan))
    , m_read(new LiveQuery<LoanRead>(
          [id = m_loan.id]() -> QCoro::Task<LoanRead> {
              LoanRead read;
              if (!id) // nothing to read: the loan shows as given
                  co_return read;
              read.loan = co_await UdharService::getEntryById(*id);
              read.movements = co_await UdharService::getTransactions(*id);
              co_return read;
          },
          // Follows no table: the loan changes only by this screen's own loads.
          {}, this))
{
    // A failed read keeps what was shown; the screen's own actions report their failures.
    connect(m_read, &LiveQueryBase::changed, this, [this] {
        // Replace the loan only if the read found one. Otherwise the name and figures last known
        // stay on the page instead of being wiped by an empty entry.
        if (m_read->rows().loan)
            m_loan = *m_read->rows().loan;
        _redraw();
    });
    setObjectName(QStringLiteral("udharDetailScreen"));
    AppStyle::mark(this, AppStyle::Page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QWidget *bar = UiParts::appBar(this, m_loan.personName.isEmpty() ? QStringLiteral("Loan Detail") : m_loan.personName,
                                   [this] { Navigator::pop(this); });
    // Found by object name, so it depends on the name the app bar gives its label. _redraw checks
    // the pointer for null before using it.
    m_title = bar->findChild<QLabel *>(QStringLiteral("appBarTitle"));
    outer->addWidget(bar);
    m_body = new QVBoxLayout;
    outer->addLayout(m_body, 1);
    m_runner = new ActionRunner(this);
    // The reload step reads the loan and its movements again, so a recorded payment shows up in
    // the figures and in the history. It has no text to report, hence the empty result.
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        co_await _loadData();
        co_return std::nullopt;
    });
    // The record button takes its enabled state from the runner when it is built, so a change of
    // the busy state needs a rebuild to show.
    m_runner->setBusyChanged([this](bool) { _redraw(); });
    _redraw();
    _loadData();
}

bool UdharDetailScreen::isBusy() const
{
    return m_runner->isBusy();
}

bool UdharDetailScreen::isLoading() const
{
    return m_read->isLoading();
}

// Not a coroutine itself: it passes on the task of the query's reload, and the page is redrawn by
// the handler of the changed signal, not here.
QCoro::Task<void> UdharDetailScreen::_loadData()
{
    return m_read->reload();
}

QCoro::Task<void> UdharDetailScreen::_record()
{
    if (!m_loan.id)
        co_return;
    // The direction, name and balance are copied before the dialog opens, because a reload can
    // replace m_loan while this coroutine waits. The booking and its message then still speak of
    // the loan that was asked about.
    const bool given = m_loan.isGivenType();
    const QString title = (given ? QStringLiteral("Receive from ") : QStringLiteral("Repay to ")) + m_loan.personName;
    const QString action = given ? QStringLiteral("Receive") : QStringLiteral("Repay");
    const QString accountLabel = given ? QStringLiteral("Receive In") : QStringLiteral("Pay From");
    const QString person = m_loan.personName;
    const double outstanding = m_loan.balance;
    auto running = m_runner->askThenRun(
        [this, title, action, accountLabel, person, outstanding] {
            return UdharPaymentDialog::open(this, title, action, accountLabel, person, outstanding);
        },
        [id = *m_loan.id, given, person](UdharPaymentResult payment) -> QCoro::Task<QString> {
            // Money lent comes back as a receipt and money borrowed goes out as a repayment. The
            // text below is reached only if the service call did not throw.
            if (given)
                co_await UdharService::receivePayment(id, payment.amount, payment.account, payment.note);
            else
                co_await UdharService::repayUdhar(id, payment.amount, payment.account, payment.note);
            co_return CurrencyFormat::format(payment.amount)
                + (given ? QStringLiteral(" received from ") : QStringLiteral(" repaid to ")) + person;
        });
    co_await std::move(running);
}

// The loan's name, state, three figures and, while it is open, the button that records a payment.
QFrame *UdharDetailScreen::_loanPanel(QWidget *column)
{
    // Settled takes precedence over direction: a settled loan is green, while an open one has the
    // lent or the borrowed tone.
    const bool given = m_loan.isGivenType();
    const bool settled = m_loan.isSettled();
    const QString color = settled ? green : given ? orangeBrown : brown;

    auto *panel = toned(new QFrame(column), AppStyle::LedgerLoanPanel, color);
    panel->setObjectName(QStringLiteral("loanPanel"));
    auto *inner = new QVBoxLayout(panel);
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(10);
    auto *head = new QHBoxLayout;
    QLabel *name = UiParts::text(m_loan.personName, panel, 17, true);
    name->setObjectName(QStringLiteral("loanName"));
    head->addWidget(name, 1);
    QLabel *badge = toned(UiParts::text(settled ? QStringLiteral("Settled") : QStringLiteral("Open"), panel, 9, true),
                          AppStyle::LedgerBadge, settled ? green : orangeBrown);
    badge->setObjectName(QStringLiteral("loanBadge"));
    badge->setWordWrap(false);
    head->addWidget(badge);
    inner->addLayout(head);

    auto *figures = new QHBoxLayout;
    // Adds one captioned amount to the row. The name becomes the object name of the amount label,
    // not of the caption, and the equal stretch gives the three columns the same share of spare
    // width.
    const auto figure = [&](const QString &name, const QString &caption, double amount, const QString &tone) {
        auto *box = new QVBoxLayout;
        box->addWidget(UiParts::muted(caption, panel));
        QLabel *value = toned(UiParts::text(CurrencyFormat::format(amount), panel, 12, true), AppStyle::Ink, tone);
        value->setObjectName(name);
        box->addWidget(value);
        figures->addLayout(box, 1);
    };
    figure(QStringLiteral("totalFigure"), given ? QStringLiteral("Total Lent") : QStringLiteral("Total Borrowed"),
           m_loan.totalGiven, red);
    figure(QStringLiteral("backFigure"), given ? QStringLiteral("Received Back") : QStringLiteral("Total Repaid"),
           m_loan.totalReceived, green);
    figure(QStringLiteral("owedFigure"), given ? QStringLiteral("Still Owed") : QStringLiteral("Still To Pay"),
           m_loan.balance, settled ? green : color);
    inner->addLayout(figures);
    // A settled loan gets no button, so no further payment can be started from this page.
    if (!settled) {
        auto *action = new QPushButton(given ? QStringLiteral("⤓  Receive Payment") : QStringLiteral("⤒  Repay Loan"), panel);
        action->setObjectName(QStringLiteral("recordButton"));
        action->setMinimumHeight(46);
        action->setEnabled(!m_runner->isBusy());
        toned(action, AppStyle::LedgerFilledAction, color);
        connect(action, &QPushButton::clicked, this, [this] { _record(); });
        inner->addWidget(action);
    }
    return panel;
}

// Direction decides sign, arrow and tone together. Money given or repaid leaves: a "repaid"
// movement of 500 shows a minus sign, an up arrow and the loss tone, whereas "taken" shows a plus,
// a down arrow and the success tone.
QFrame *UdharDetailScreen::_movementCard(const UdharTransaction &movement, QWidget *column)
{
    const bool leaving = movement.type == QLatin1String("given") || movement.type == QLatin1String("repaid");
    const QString tone = leaving ? red : green;
    QFrame *card = UiParts::card(column);
    card->setObjectName(QStringLiteral("movementCard"));
    auto *row = new QHBoxLayout;
    QLabel *icon = toned(UiParts::text(leaving ? QStringLiteral("⤒") : QStringLiteral("⤓"), card, 13, true),
                         AppStyle::LedgerGlyph, tone);
    icon->setFixedSize(34, 34);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    QLabel *amount = UiParts::text((leaving ? QStringLiteral("\u2212 ") : QStringLiteral("+ "))
                                       + CurrencyFormat::format(movement.amount),
                                   card, 11, true);
    toned(amount, AppStyle::Ink, tone);
    amount->setObjectName(QStringLiteral("movementAmount"));
    texts->addWidget(amount);
    QLabel *label = toned(UiParts::text(movementLabel(movement), card, 9), AppStyle::Ink, QStringLiteral("brand"));
    label->setObjectName(QStringLiteral("movementLabel"));
    texts->addWidget(label);
    if (!movement.note.isEmpty())
        texts->addWidget(UiParts::text(movement.note, card, 9));
    QLabel *time = UiParts::muted(LedgerText::dateTime(movement.createdAt), card);
    time->setObjectName(QStringLiteral("movementTime"));
    texts->addWidget(time);
    row->addLayout(texts, 1);
    // QLayout has no addLayout, so the cast is required. It relies on UiParts::card using a
    // QVBoxLayout; with another layout it would yield null.
    qobject_cast<QVBoxLayout *>(card->layout())->addLayout(row);
    return card;
}

void UdharDetailScreen::_redraw()
{
    // Clear first: the function runs again and again on the same m_body, and without this each run
    // would add another page below the last.
    discardLayoutWidgets(m_body);
    if (m_title)
        m_title->setText(m_loan.personName.isEmpty() ? QStringLiteral("Loan Detail") : m_loan.personName);
    if (isLoading()) {
        m_body->addWidget(UiParts::loadingPanel(this));
        return;
    }
    auto *page = new ScrollPage({AppColors::background, QMargins(), QMargins(20, 16, 20, 24), 12, 900}, this);
    QWidget *column = page->column();
    QVBoxLayout *layout = page->columnLayout();
    layout->addWidget(_loanPanel(column));

    layout->addWidget(UiParts::text(QStringLiteral("Transaction History"), column, 12, true));
    // Empty for a loan without an id as well, since its read returns before asking for movements;
    // such a loan shows its panel and the "No transactions yet" card.
    const QList<UdharTransaction> &movements = m_read->rows().movements;
    if (movements.isEmpty()) {
        QFrame *none = UiParts::card(column);
        none->setObjectName(QStringLiteral("noMovements"));
        none->layout()->addWidget(UiParts::muted(QStringLiteral("No transactions yet"), none));
        layout->addWidget(none);
    }
    for (const UdharTransaction &movement : movements)
        layout->addWidget(_movementCard(movement, column));
    // Takes up the spare height, so a short history stays at the top instead of being spread over
    // the page.
    layout->addStretch();
    m_body->addWidget(page);
}
