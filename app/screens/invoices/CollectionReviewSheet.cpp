/*
 * Shows one member's collected payments in a dialog and lets the user confirm that the money was
 * received. The constructor builds the header and footer once from the summary, then starts a load
 * of the breakdown per invoice. The load, its failure and each change of the runner's busy state
 * all end in `_render`, which rebuilds only the middle section from the shared state, details and
 * error text. Confirming gathers the receipt ids of the loaded details, passes them to the
 * caller's callback through the same runner and accepts the dialog. `open` ties this together: it
 * creates the sheet, waits for it to finish and then schedules its deletion.
 */
#include "CollectionReviewSheet.h"

#include "CollectionUi.h"
#include "ReceivePaymentRules.h"
#include "services/invoices/InvoiceService.h"
#include "theme/AppColors.h"
#include "utils/CurrencyFormat.h"
#include "widgets/ActionRunner.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Gives the header badge its letter: "ravi" becomes "R", and an empty name becomes "?" so that the
// badge is not blank.
QString initialOf(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

} // namespace

// Both arguments are moved into members, so the body must read `m_summary` and never `summary`,
// which is left moved-from. The dialog is parented to the top-level window rather than to `parent`
// itself, which is why the link to the parent's destruction has to be made by hand below. A null
// parent is accepted and skips both that link and the height cap.
CollectionReviewSheet::CollectionReviewSheet(QWidget *parent, CollectionHandoverSummary summary, Confirm onConfirm)
    : QDialog(parent ? parent->window() : nullptr), m_summary(std::move(summary)), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("collectionReviewSheet"));
    // The sheet belongs to the screen that opened it and closes with it, so `onConfirm` never
    // runs for a screen that is gone.
    if (parent)
        connect(parent, &QObject::destroyed, this, &QDialog::reject);
    setWindowTitle(QStringLiteral("Collection Review"));
    setModal(true);
    Text::fillBackground(this, AppColors::background);
    // Caps the sheet at 92% of the window's height, cut to whole pixels: a window 800 high allows
    // 736. The cap also bounds the resize that follows, so in a window 600 high the sheet gets 552
    // instead of 620.
    if (QWidget *window = parent ? parent->window() : nullptr)
        setMaximumHeight(int(window->height() * 0.92));
    resize(560, 620);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    // Lets the content follow the viewport's width; otherwise it would keep its own size and the
    // cards would not stretch with the sheet.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);

    // Header: who, how many, how much in cash and in the bank.
    QFrame *header = CollectionUi::card(content, QStringLiteral("reviewHeader"));
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 14, 16, 14);
    auto *who = new QHBoxLayout;
    auto *badge = CollectionUi::chip(initialOf(m_summary.memberName), CollectionUi::Tone::Brand, header,
                                     QStringLiteral("reviewBadge"));
    who->addWidget(badge);
    auto *names = new QVBoxLayout;
    names->addWidget(Text::label(QStringLiteral("Collection Review"), 12, QFont::Normal, AppColors::mutedText, header));
    names->addWidget(Text::label(m_summary.memberName, 17, QFont::DemiBold, AppColors::darkText, header,
                                 QStringLiteral("reviewMemberName")));
    // The header is not rebuilt by `_render`, so this age stays as it was when the sheet was
    // created.
    names->addWidget(Text::label(QString::number(m_summary.paymentCount) + QStringLiteral(" payments collected \u2022 ")
                                     + ReceivePaymentRules::timeAgo(m_summary.latestCollectedAt,
                                                                    QDateTime::currentDateTimeUtc()),
                                 13, QFont::Normal, AppColors::mutedText, header, QStringLiteral("reviewCountLine")));
    who->addLayout(names, 1);
    headerColumn->addLayout(who);
    auto *pills = new QHBoxLayout;
    pills->addWidget(CollectionUi::metric(QStringLiteral("Cash handed over"),
                                          CurrencyFormat::format(m_summary.cashAmount), CollectionUi::green, header,
                                          QStringLiteral("reviewCash")));
    pills->addWidget(CollectionUi::metric(QStringLiteral("Bank handed over"),
                                          CurrencyFormat::format(m_summary.bankAmount), CollectionUi::brown, header,
                                          QStringLiteral("reviewBank")));
    headerColumn->addLayout(pills);
    column->addWidget(header);

    // The changing part has its own widget and layout, so `_render` can empty it without touching
    // the header above.
    auto *body = new QWidget(content);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    column->addWidget(body);
    // Takes up the spare height, so a short breakdown stays at the top instead of spreading out.
    column->addStretch();
    scroll->setWidget(content);
    // The scroll area takes all the extra height and the footer sits outside it, so the total and
    // the button stay in view however long the breakdown is.
    outer->addWidget(scroll, 1);

    // Footer: what is handed over, and the one action.
    auto *footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("reviewFooter"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 12, 18, 12);
    auto *ready = new QVBoxLayout;
    ready->addWidget(Text::label(QStringLiteral("Ready to receive"), 12, QFont::Normal, AppColors::mutedText, footer));
    ready->addWidget(Text::label(CurrencyFormat::format(m_summary.totalAmount), 20, QFont::Bold, AppColors::darkText,
                                 footer, QStringLiteral("reviewReadyAmount")));
    footerRow->addLayout(ready, 1);
    m_confirm = CollectionUi::primaryButton(QStringLiteral("\u2714 Mark Received"), footer,
                                            QStringLiteral("markReceivedButton"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { _handleConfirm(); });
    footerRow->addWidget(m_confirm);
    outer->addWidget(footer);

    // The runner has to exist before the first `_render`, which asks it whether it is busy, and
    // `m_body` and `m_confirm` must be set by then too. The callback ignores its argument because
    // `_render` reads the busy state itself.
    m_runner = new ActionRunner(this);
    m_runner->setBusyChanged([this](bool) { _render(); });
    _render();
    // The task is not awaited, since a constructor cannot suspend; the results reach the sheet
    // through members and `_render`.
    _load();
}

QCoro::Task<void> CollectionReviewSheet::open(QWidget *parent, CollectionHandoverSummary summary, Confirm onConfirm)
{
    auto *sheet = new CollectionReviewSheet(parent, std::move(summary), std::move(onConfirm));
    // The qualified call is needed because this class's own `open` hides the one in QDialog. It
    // shows the dialog without blocking, so the wait is done by the coroutine below.
    sheet->QDialog::open();
    // The answer arrives through a call queued on the sheet itself, so it is still there when
    // this resumes; it goes only after that (deleted on close, it would drop the answer).
    co_await qCoro(sheet, &QDialog::finished);
    // `finished` is emitted for both accept and reject, so this point is reached either way, and
    // the caller is not told which of the two it was.
    sheet->deleteLater();
}

bool CollectionReviewSheet::isBusy() const
{
    return m_runner->isBusy();
}

// Sums over the loaded details, so it is 0 until they arrive: invoices expecting 500 and 250 give
// 750.
double CollectionReviewSheet::expectedTotal() const
{
    double total = 0;
    for (const CollectionHandoverDetail &detail : m_details)
        total += detail.expectedAmount;
    return total;
}

// Adds up each detail's own remaining amount; it is not derived from the expected and collected
// totals.
double CollectionReviewSheet::balanceTotal() const
{
    double total = 0;
    for (const CollectionHandoverDetail &detail : m_details)
        total += detail.remainingAmount;
    return total;
}

QCoro::Task<void> CollectionReviewSheet::_load()
{
    // A local copy lets the reading lambda carry the id by value, without going through `this`.
    const QString member = m_summary.memberId;
    // A successful read is handled in the second callback, which must set the details and the
    // state before rendering, because `_render` chooses its view from them. An empty list still
    // counts as loaded.
    auto reading = m_runner->load([member] { return InvoiceService::getPendingCollectionBreakdown(member); },
                                  [this](QList<CollectionHandoverDetail> details) {
                                      m_details = std::move(details);
                                      m_state = State::Loaded;
                                      _render();
                                  });
    // What is awaited here carries only a failure text; no value means there is nothing left to
    // do.
    const std::optional<QString> failure = co_await std::move(reading);
    if (!failure)
        co_return;
    m_error = *failure;
    m_state = State::Failed;
    _render();
}

// Does nothing unless a non-empty breakdown is loaded, the same condition that `_render` puts on
// the button. The ids come from the details on display, so what is confirmed matches what was
// shown.
void CollectionReviewSheet::_handleConfirm()
{
    if (m_state != State::Loaded || m_details.isEmpty())
        return;
    QList<qint64> receiptIds;
    // Flattens the ids of all invoices into one list: details holding 11, 12 and 13 yield 11, 12,
    // 13.
    for (const CollectionHandoverDetail &detail : m_details)
        receiptIds.append(detail.receiptIds);
    // The callback and the ids are captured by value, so the action does not read the sheet's
    // members. In a coroutine lambda the captures live in the closure object, which therefore has
    // to outlive the suspended call.
    ActionRunner::Action confirm = [onConfirm = m_onConfirm, receiptIds]() -> QCoro::Task<QString> {
        co_await onConfirm(receiptIds);
        co_return QString();
    };
    // Accepting emits `finished`, which resumes `open` and leads to the sheet's deletion.
    m_runner->run(std::move(confirm), [this] { accept(); });
}

// Builds the card for one invoice without a parent; adding it to `m_body` in `_render` gives it
// one. Its age text is computed anew at each render.
QWidget *CollectionReviewSheet::_tile(const CollectionHandoverDetail &detail)
{
    QFrame *tile = CollectionUi::card(nullptr, QStringLiteral("reviewTile"));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->addWidget(CollectionUi::chip(detail.invoiceNumber, CollectionUi::Tone::Plain, tile,
                                      QStringLiteral("tileNumber")));
    top->addStretch();
    top->addWidget(Text::label(ReceivePaymentRules::timeAgo(detail.latestCollectedAt, QDateTime::currentDateTimeUtc()),
                               12, QFont::Normal, AppColors::mutedText, tile));
    column->addLayout(top);
    column->addWidget(Text::label(detail.customerName.isEmpty() ? QStringLiteral("Walk-in Customer")
                                                                 : detail.customerName,
                                  15, QFont::DemiBold, AppColors::darkText, tile, QStringLiteral("tileCustomer")));
    const QString date = ReceivePaymentRules::formatDate(detail.invoiceDate);
    // With a phone number the line is the number, a bullet and the date; without one, the words
    // "Invoice date" take its place so that the date does not stand unexplained.
    column->addWidget(Text::label(detail.customerPhone.isEmpty()
                                      ? QStringLiteral("Invoice date ") + date
                                      : detail.customerPhone + QStringLiteral(" \u2022 ") + date,
                                  13, QFont::Normal, AppColors::mutedText, tile, QStringLiteral("tileContact")));
    auto *figures = new QHBoxLayout;
    figures->addWidget(CollectionUi::metric(QStringLiteral("To Collect"), CurrencyFormat::format(detail.expectedAmount),
                                            AppColors::darkText, tile));
    figures->addWidget(CollectionUi::metric(QStringLiteral("Collected"), CurrencyFormat::format(detail.collectedAmount),
                                            CollectionUi::green, tile));
    figures->addWidget(CollectionUi::metric(QStringLiteral("Remaining"), CurrencyFormat::format(detail.remainingAmount),
                                            CollectionUi::red, tile));
    column->addLayout(figures);
    auto *chips = new QHBoxLayout;
    // Only a count of exactly 1 drops the "s": "1 receipt", but "0 receipts" and "3 receipts".
    chips->addWidget(CollectionUi::chip(QString::number(detail.receiptCount) + QStringLiteral(" receipt")
                                            + (detail.receiptCount == 1 ? QString() : QStringLiteral("s")),
                                        CollectionUi::Tone::Plain, tile, QStringLiteral("tileReceipts")));
    chips->addWidget(CollectionUi::chip(QStringLiteral("Cash ") + CurrencyFormat::format(detail.cashAmount),
                                        CollectionUi::Tone::Success, tile));
    chips->addWidget(CollectionUi::chip(QStringLiteral("Bank ") + CurrencyFormat::format(detail.bankAmount),
                                        CollectionUi::Tone::Partial, tile));
    chips->addStretch();
    column->addLayout(chips);
    return tile;
}

// Rebuilds the middle section from scratch, clearing it first so that repeated calls do not stack
// up widgets. The button is updated before the early returns, so it is right in the loading and
// failed states as well.
void CollectionReviewSheet::_render()
{
    UiParts::clear(m_body);
    // Being busy also disables the button, so a second click cannot start another confirmation
    // while one is running.
    m_confirm->setEnabled(m_state == State::Loaded && !m_details.isEmpty() && !isBusy());
    m_confirm->setText(isBusy() ? QStringLiteral("Processing...") : QStringLiteral("\u2714 Mark Received"));
    if (m_state == State::Loading) {
        m_body->addWidget(Text::label(QStringLiteral("Loading..."), 14, QFont::Normal, AppColors::mutedText, nullptr,
                                      QStringLiteral("reviewLoading")));
        return;
    }
    if (m_state == State::Failed) {
        auto *box = Text::label(m_error, 14, QFont::Normal, AppColors::error, nullptr, QStringLiteral("reviewError"));
        // The error text can be of any length, so it wraps rather than widening the content.
        box->setWordWrap(true);
        m_body->addWidget(box);
        return;
    }
    QFrame *strip = CollectionUi::card(nullptr, QStringLiteral("reviewTotals"));
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(14, 10, 14, 10);
    stripRow->addWidget(CollectionUi::metric(QStringLiteral("Expected"), CurrencyFormat::format(expectedTotal()),
                                             AppColors::darkText, strip, QStringLiteral("totalExpected")));
    // Collected comes from the summary, like the footer's amount, while Expected and Balance are
    // summed from the loaded details.
    stripRow->addWidget(CollectionUi::metric(QStringLiteral("Collected"), CurrencyFormat::format(m_summary.totalAmount),
                                             CollectionUi::green, strip, QStringLiteral("totalCollected")));
    stripRow->addWidget(CollectionUi::metric(QStringLiteral("Balance"), CurrencyFormat::format(balanceTotal()),
                                             CollectionUi::red, strip, QStringLiteral("totalBalance")));
    m_body->addWidget(strip);
    m_body->addWidget(Text::label(QStringLiteral("Customer-wise breakdown"), 15, QFont::DemiBold, AppColors::darkText));
    m_body->addWidget(Text::label(QStringLiteral("Review each invoice before confirming the handover."), 13,
                                  QFont::Normal, AppColors::mutedText));
    // The totals strip is already in place here, so an empty breakdown shows zero for Expected and
    // Balance above this message.
    if (m_details.isEmpty()) {
        m_body->addWidget(Text::label(QStringLiteral("No pending collection entries found."), 14, QFont::Normal,
                                      AppColors::mutedText, nullptr, QStringLiteral("reviewEmpty")));
        return;
    }
    for (const CollectionHandoverDetail &detail : m_details)
        m_body->addWidget(_tile(detail));
}
