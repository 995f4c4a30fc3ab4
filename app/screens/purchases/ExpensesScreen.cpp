/*
 * Shows the expense list with its four totals, and adds or deletes entries. A LiveQuery holds the
 * rows, and its changed signal makes _redraw rebuild the whole scrolling body from them, so no
 * widget there keeps state of its own. Adding and deleting go through one ActionRunner, whose
 * reload hook reads the list again, while the Refresh button starts the same read directly. Work
 * begun from a row carries its own copy of the expense, because the row can be rebuilt while that
 * work waits.
 */
#include "ExpensesScreen.h"

#include "utils/DateText.h"

#include "AddExpenseScreen.h"
#include "PurchaseUi.h"
#include "services/core/LiveQuery.h"
#include "services/purchases/ExpenseService.h"
#include "utils/AppException.h"
#include "utils/CurrencyFormat.h"
#include "widgets/ActionRunner.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/FailureWords.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/IconButton.h"
#include "widgets/Navigator.h"
#include "widgets/UiParts.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

ExpensesScreen::ExpensesScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("expensesScreen"));
    m_runner = new ActionRunner(this);
    m_expenses = new LiveQuery<QList<Expense>>([] { return ExpenseService::getExpenses(); }, {}, this);
    connect(m_expenses, &LiveQueryBase::changed, this, &ExpensesScreen::_redraw);
    // A failed read says so; before anything was shown it also takes the page, with "Retry",
    // later the list stays on screen.
    connect(m_expenses, &LiveQueryBase::failed, this,
            [this] { m_runner->say(QStringLiteral("Failed to load expenses")); });
    // A delete or an added expense reads the list again; a failed read says so itself.
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        co_await _loadExpenses();
        co_return std::nullopt;
    });
    AppStyle::mark(this, AppStyle::Page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The body has a host widget of its own so that _redraw can empty it without touching the
    // button bar below.
    auto *host = new QWidget(this);
    m_body = new QVBoxLayout(host);
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host, 1);

    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(20, 10, 20, 16);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), bottom);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setToolTip(QStringLiteral("Reload the expenses"));
    AppStyle::mark(refresh, AppStyle::OutlinedButton);
    connect(refresh, &QPushButton::clicked, this, [this] { ActionRunner::start(this, [this] { return _loadExpenses(); }); });
    bottomLayout->addWidget(refresh);
    m_addButton = new GuardedAsyncButton(QStringLiteral("Add Expense"), QStringLiteral("+"),
                                         [this] { return _openAddExpense(); }, bottom);
    m_addButton->setObjectName(QStringLiteral("addExpenseButton"));
    bottomLayout->addWidget(m_addButton, 1);
    outer->addWidget(bottom);

    // The query, m_runner and m_body must all exist by now: _redraw reads the first and fills the
    // last, and a failed read speaks through the runner.
    _redraw();
    ActionRunner::start(this, [this] { return _loadExpenses(); });
}

// Adds up the stored figures in one pass without rounding; an empty list gives four zeros. The
// cost booked and the money paid are summed apart: amounts of 100 and 50 with totals paid of 118
// and 50 give 150 for profitAndLoss and 168 for totalPaid.
ExpensesScreen::Totals ExpensesScreen::totalsOf(const QList<Expense> &expenses)
{
    Totals totals;
    for (const Expense &expense : expenses) {
        totals.profitAndLoss += expense.amount;
        totals.totalPaid += expense.totalPaid;
        totals.inputCredit += expense.inputTaxCreditAmount;
        totals.blockedTax += expense.blockedTaxAmount;
    }
    return totals;
}

// Tries the form with milliseconds first, then the plain ISO form. The change to local time must
// come before the date is taken, since the day can differ: 2024-01-31T20:00:00Z is already 1
// February at UTC+5:30. Text without an offset is read as local time.
QString ExpensesScreen::_dateLabel(const QString &createdAt)
{
    QDateTime instant = QDateTime::fromString(createdAt.trimmed(), Qt::ISODateWithMs);
    if (!instant.isValid())
        instant = QDateTime::fromString(createdAt.trimmed(), Qt::ISODate);
    if (!instant.isValid())
        return {};
    return DateText::day(instant.toLocalTime().date());
}

bool ExpensesScreen::isLoading() const
{
    return m_expenses->isLoading();
}

// Passes on the query's rows by reference, so a caller that needs them past a reload should take a
// copy.
const QList<Expense> &ExpensesScreen::expenses() const
{
    return m_expenses->rows();
}

QCoro::Task<void> ExpensesScreen::_loadExpenses()
{
    return m_expenses->refresh();
}

QCoro::Task<void> ExpensesScreen::_openAddExpense()
{
    // The empty account leaves the source unselected in the new screen. The wait lasts until that
    // screen hands back its result.
    co_await m_runner->load([] { return Navigator::push(new AddExpenseScreen(QString())); },
                            [this](const QVariant &result) {
                                // A screen closed without saving gives no true value, so nothing
                                // is read or said. The follow-up starts as a task of its own
                                // because this callback is a plain function and cannot await.
                                if (result.toBool())
                                    ActionRunner::start(this, [this] { return _sayAfterReload(QStringLiteral("Expense added")); });
                            });
}

// Runs an action that does no work and only returns the text, so that the runner's reload hook
// does the reading. The text is taken by value because the coroutine outlives the call that
// started it.
QCoro::Task<void> ExpensesScreen::_sayAfterReload(QString text)
{
    const ActionRunner::Action say = [text]() -> QCoro::Task<QString> { co_return text; };
    co_await m_runner->run(say);
}

// Takes the expense by value: the list may be read again and its rows replaced while the
// confirmation is open.
QCoro::Task<void> ExpensesScreen::_deleteExpense(Expense expense)
{
    // Names the total paid, not the booked amount, because that is what left the account: an
    // expense of 100 with 18 tax speaks of 118.
    const QString text = QStringLiteral("This will reverse ") + CurrencyFormat::format(expense.totalPaid)
                         + QStringLiteral(" back to ") + ExpenseService::accountLabel(expense.sourceAccount)
                         + QStringLiteral(".");
    const QString failed = QStringLiteral("Failed to delete expense");
    // An empty optional stands for a refusal, so the delete runs only after a yes. The true it
    // otherwise returns carries no information, and act ignores it.
    auto ask = [parent = this, text]() -> QCoro::Task<std::optional<bool>> {
        const QString title = QStringLiteral("Delete Expense");
        const QString confirmLabel = QStringLiteral("Delete");
        const bool yes = co_await ConfirmDialog::ask(parent, title, text, confirmLabel);
        co_return yes ? std::optional<bool>(true) : std::nullopt;
    };
    // Only the id and the failure text are copied in. An expense without an id cannot be deleted
    // and fails with the same words as a delete that goes wrong in the service.
    auto act = [id = expense.id, failed](bool) -> QCoro::Task<QString> {
        if (!id)
            throw AppException(failed);
        co_await FailureWords::replaced(failed, ExpenseService::deleteExpense(*id));
        co_return QString();
    };
    co_await m_runner->askThenRun(ask, act);
}

// Builds one card from the expense. The caller adds it to the column.
QWidget *ExpensesScreen::_row(QWidget *parent, const Expense &expense)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(QStringLiteral("expenseRow"));
    auto *line = new QHBoxLayout;
    line->addWidget(UiParts::text(QStringLiteral("🧾"), card, 14), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    QLabel *category = UiParts::text(expense.category, card, 11, true);
    category->setObjectName(QStringLiteral("expenseCategory"));
    // With the width hint ignored, a long category is cut to the space left over instead of
    // widening the row and pushing the amount out.
    category->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(category, 1);
    QLabel *amount = UiParts::text(CurrencyFormat::format(expense.amount), card, 11, true);
    amount->setObjectName(QStringLiteral("expenseAmount"));
    top->addWidget(amount);
    texts->addLayout(top);
    QStringList parts{ExpenseService::accountLabel(expense.sourceAccount), ExpenseService::typeLabel(expense.expenseType)};
    const QString date = _dateLabel(expense.createdAt);
    // An unreadable date is left out of the list, so the joined line does not end in a bare
    // separator.
    if (!date.isEmpty())
        parts.append(date);
    QLabel *meta = UiParts::muted(parts.join(QStringLiteral("  -  ")), card);
    meta->setObjectName(QStringLiteral("expenseMeta"));
    texts->addWidget(meta);
    // The GST part shows only for a positive tax. Tax 18 on 100 names both 18 and the total 118;
    // with no tax only the total remains.
    const QString totals = expense.taxAmount > 0
                               ? QStringLiteral("GST ") + CurrencyFormat::format(expense.taxAmount) + QStringLiteral("  -  Total ")
                                     + CurrencyFormat::format(expense.totalPaid)
                               : QStringLiteral("Total ") + CurrencyFormat::format(expense.totalPaid);
    QLabel *totalLine = UiParts::muted(totals, card);
    totalLine->setObjectName(QStringLiteral("expenseTotals"));
    texts->addWidget(totalLine);
    if (!expense.note.trimmed().isEmpty()) {
        QLabel *note = UiParts::muted(expense.note, card);
        note->setObjectName(QStringLiteral("expenseNote"));
        note->setWordWrap(true);
        // Caps the note at two text lines plus two pixels of slack; the rest of a longer note is
        // cut off, not scrolled.
        note->setMaximumHeight(note->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(note);
    }
    line->addLayout(texts, 1);
    QPushButton *remove =
        IconButton::glyphButton(QStringLiteral("🗑"), QStringLiteral("deleteExpenseButton"), QStringLiteral("Delete"), 36, card);
    AppStyle::mark(remove, AppStyle::DeleteGlyph);
    // Both lambdas hold the expense by value, so neither depends on the loop's reference in
    // _redraw or on this card still existing.
    connect(remove, &QPushButton::clicked, this,
            [this, expense] { ActionRunner::start(this, [this, expense] { return _deleteExpense(expense); }); });
    line->addWidget(remove, 0, Qt::AlignTop);
    // QLayout itself has no addLayout, hence the cast; it relies on UiParts::card giving its cards
    // a vertical layout.
    static_cast<QVBoxLayout *>(card->layout())->addLayout(line);
    return card;
}

// Rebuilds the body for one of three states, tested in order: loading, failed before anything was
// read, and the list. The first two return early, so the code after them can use the rows.
void ExpensesScreen::_redraw()
{
    UiParts::clear(m_body);
    if (isLoading()) {
        m_body->addWidget(UiParts::loadingPanel(this));
        return;
    }
    if (m_expenses->isFailed() && !m_expenses->hasLoaded()) {
        m_body->addWidget(UiParts::errorPanel(this, QStringLiteral("Failed to load expenses"), [this] {
            ActionRunner::start(this, [this] { return m_expenses->reload(); });
        }));
        return;
    }
    QVBoxLayout *column =
        PurchaseUi::scrollingPage(m_body, this, QStringLiteral("expensesPage"), QMargins(20, 20, 20, 20), 10);
    // The layout's parent widget is the scrolled page itself, which is the right parent for the
    // cards and labels below.
    QWidget *page = column->parentWidget();

    const Totals totals = totalsOf(expenses());
    QFrame *summary = UiParts::card(page);
    summary->setObjectName(QStringLiteral("expenseTotalsBox"));
    const QList<std::pair<QString, double>> rows{{QStringLiteral("P&L Expense"), totals.profitAndLoss},
                                                 {QStringLiteral("Total Paid"), totals.totalPaid},
                                                 {QStringLiteral("Input Credit"), totals.inputCredit},
                                                 {QStringLiteral("Blocked Tax"), totals.blockedTax}};
    // Dividers go before each row but the first, so four rows get three. The label also forms the
    // object name, as in "total:Total Paid", so rewording a label changes the name as well.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            summary->layout()->addWidget(UiParts::divider(summary));
        summary->layout()->addWidget(PurchaseUi::valueRow(summary, rows[i].first, CurrencyFormat::format(rows[i].second),
                                                          QStringLiteral("total:") + rows[i].first));
    }
    column->addWidget(summary);

    auto *header = new QHBoxLayout;
    header->addWidget(UiParts::text(QStringLiteral("Expense List"), page, 12, true), 1);
    QLabel *count = UiParts::muted(QString::number(expenses().size()) + QStringLiteral(" entries"), page);
    count->setObjectName(QStringLiteral("entriesCount"));
    header->addWidget(count);
    column->addLayout(header);

    if (expenses().isEmpty()) {
        QFrame *empty = UiParts::card(page);
        QLabel *text = UiParts::muted(QStringLiteral("No expenses recorded yet."), empty);
        text->setObjectName(QStringLiteral("emptyText"));
        empty->layout()->addWidget(text);
        column->addWidget(empty);
    } else {
        // Rows keep the order the query returned; nothing is sorted here.
        for (const Expense &expense : expenses())
            column->addWidget(_row(page, expense));
    }
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch();
}
