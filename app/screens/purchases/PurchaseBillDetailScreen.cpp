/*
 * Shows one stored purchase bill and starts its download, edit, delete and payment. _loadBill
 * reads the bill, lines and payments together, stores them in the members and calls _redraw, which
 * rebuilds the page from those members alone. Loading, editing, deleting and the PDF go through
 * m_runner; payments use m_payRunner, whose reload hook calls _loadBill again. The action methods
 * do nothing until a bill is present. Deleting is given a callback that closes the screen with
 * true, while the back arrow closes it without a result.
 */
#include "PurchaseBillDetailScreen.h"

#include "PurchaseBillScreen.h"
#include "PurchaseUi.h"
#include "models/PaymentMode.h"
#include "models/PaymentStatus.h"
#include "screens/documents/DocumentActions.h"
#include "services/purchases/PurchaseBillService.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "utils/IstTime.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/IconButton.h"
#include "widgets/Navigator.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace {


// The title goes in first, so whatever callers add to the card's layout follows below it.
QFrame *titledCard(QWidget *parent, const QString &title, const QString &name)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(name);
    card->layout()->addWidget(UiParts::text(title, card, 12, true));
    return card;
}

void addRow(QFrame *card, const QString &label, const QString &value, const QString &name = {}, bool emphasised = false,
            AppStyle::Look colour = AppStyle::Text)
{
    card->layout()->addWidget(PurchaseUi::valueRow(card, label, value, name, emphasised, colour));
}

// A titled card with a box named `entryName` for each of `entries`, which `fill` fills, or
// `emptyText` when there are none.
template <typename Entry>
QFrame *entriesCard(QWidget *parent, const QString &title, const QString &name, const QString &emptyText,
                    const QList<Entry> &entries, const QString &entryName,
                    const std::function<void(QFrame *, const Entry &)> &fill)
{
    QFrame *card = titledCard(parent, title, name);
    if (entries.isEmpty()) {
        QLabel *empty = UiParts::muted(emptyText, card);
        // The name is derived from the card's own, for example "itemsCardEmpty".
        empty->setObjectName(name + QStringLiteral("Empty"));
        card->layout()->addWidget(empty);
    }
    for (const Entry &entry : entries) {
        QFrame *box = UiParts::card(card);
        box->setObjectName(entryName);
        // fill runs before this function returns and is not kept, so it may safely use references
        // that live only as long as the call.
        fill(box, entry);
        card->layout()->addWidget(box);
    }
    return card;
}

// A cash or bank purchase is settled as it is made, without a payment row of its own.
QString noPaymentsText(const PurchaseBill &bill)
{
    // entriesCard shows this text only when the payment list is empty, so a paid bill that has
    // payment rows lists those instead.
    if (bill.paymentStatus == QLatin1String("paid"))
        return QStringLiteral("Paid in full (") + PaymentMode::label(bill.paymentMode)
               + QStringLiteral(") when the bill was made");
    return QStringLiteral("No payment entries found");
}

// The bill with its lines (none when it is not stored) and its payments.
struct StoredBill {
    std::optional<PurchaseBillBundle> bundle;
    QList<PurchaseBillPayment> payments;
};

// Reads the bundle first and the payments second, also when no bundle was found. If either read
// throws, nothing is returned, so the screen cannot end up with a new bill beside old payments.
QCoro::Task<StoredBill> readBill(qint64 billId)
{
    // Each answer named as it arrives: GCC 12 mishandles temporaries inside a co_await expression.
    const std::optional<PurchaseBillBundle> bundle = co_await PurchaseBillService::getPurchaseBillBundle(billId);
    const QList<PurchaseBillPayment> payments = co_await PurchaseBillService::getPurchaseBillPayments(billId);
    StoredBill stored;
    stored.bundle = bundle;
    stored.payments = payments;
    co_return stored;
}

} // namespace

PurchaseBillDetailScreen::PurchaseBillDetailScreen(qint64 billId, QWidget *parent) : QWidget(parent), m_billId(billId)
{
    setObjectName(QStringLiteral("purchaseBillDetailScreen"));
    m_runner = new ActionRunner(this);
    // Payments get a runner of their own so that the reload hook and the busy state below apply to
    // them alone, not to loading, editing or deleting.
    m_payRunner = new ActionRunner(this);
    // After a payment the bill reads again (a failed read says so), then the payment is said.
    m_payRunner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        co_await _loadBill();
        co_return std::nullopt;
    });
    // The flag is kept as well as the button state because _redraw sets the button again and must
    // know whether a payment is still running. m_payButton is created further down, so this
    // callback must not fire before then.
    m_payRunner->setBusyChanged([this](bool busy) {
        m_paying = busy;
        m_payButton->setEnabled(!busy);
    });
    AppStyle::mark(this, AppStyle::Page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = UiParts::appBar(this, QStringLiteral("Purchase Bill Details"), [this] { Navigator::pop(this); });
    // Makes one title bar button and records it in m_actions, through which _redraw shows and
    // hides them together. The order of the calls below is the order in the bar.
    const auto action = [this](const QString &glyph, const QString &tip, const QString &name, std::function<void()> run) {
        auto *button = new QPushButton(m_bar);
        IconButton::makeTitleAction(button, glyph, name, tip);
        connect(button, &QPushButton::clicked, this, std::move(run));
        m_bar->layout()->addWidget(button);
        m_actions.append(button);
        return button;
    };
    action(QStringLiteral("⤓"), QStringLiteral("Download"), QStringLiteral("downloadButton"), [this] { ActionRunner::start(this, [this] { return _downloadPurchaseBillPdf(); }); });
    action(QStringLiteral("✎"), QStringLiteral("Edit"), QStringLiteral("editButton"), [this] { ActionRunner::start(this, [this] { return _editPurchaseBill(); }); });
    action(QStringLiteral("🗑"), QStringLiteral("Delete"), QStringLiteral("deleteButton"), [this] { ActionRunner::start(this, [this] { return _deleteBill(); }); });
    // Kept separately as well as in m_actions, because its visibility also depends on the amount
    // owed and it is disabled during a payment.
    m_payButton = action(QStringLiteral("₹"), QStringLiteral("Pay Supplier"), QStringLiteral("payButton"), [this] { ActionRunner::start(this, [this] { return _paySupplier(); }); });
    outer->addWidget(m_bar);
    auto *host = new QWidget(this);
    m_body = new QVBoxLayout(host);
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host, 1);
    // _redraw uses m_bar, m_actions, m_payButton and m_body, so it can run only once all of them
    // are set.
    _redraw();
    ActionRunner::start(this, [this] { return _loadBill(); });
}

// Has to stay static: the payment rows call it from a lambda that captures nothing.
QString PurchaseBillDetailScreen::_formatDateTime(const QString &text)
{
    return DateText::instantDateTime(text);
}

QCoro::Task<void> PurchaseBillDetailScreen::_loadBill()
{
    // Taken before the read, because a successful read sets m_loadedOnce. It decides whether a
    // failure takes over the page or is only said.
    const bool first = !m_loadedOnce;
    // The error must be cleared here, since the success callback does not do it: _redraw would
    // otherwise show the old error over a bill that was just read.
    if (first && m_loadError) {
        // Retry after a failed first load.
        m_loadError.reset();
        m_loading = true;
        _redraw();
    }
    const std::optional<QString> failure = co_await m_runner->load([id = m_billId] { return readBill(id); },
                                                                   [this](const StoredBill &stored) {
                                                                       // A read that succeeds without finding the bill
                                                                       // clears the bill and its lines, which leads _redraw
                                                                       // to the "not found" text rather than the error
                                                                       // page.
                                                                       m_bill = stored.bundle ? std::optional(stored.bundle->bill) : std::nullopt;
                                                                       m_lines = stored.bundle ? stored.bundle->lines : QList<PurchaseBillLine>();
                                                                       m_payments = stored.payments;
                                                                       // Set before _redraw, which tests m_loading first
                                                                       // and would go on showing the progress panel.
                                                                       m_loading = false;
                                                                       m_loadedOnce = true;
                                                                       _redraw();
                                                                   });
    if (!failure)
        co_return;
    // A failure is answered only while the screen is open. A failed reload keeps what is shown.
    if (!first) {
        m_runner->say(*failure);
        co_return;
    }
    // Both members change before the redraw: the error gives the page its text, and ending the
    // loading state lets _redraw get as far as showing it.
    m_loadError = *failure;
    m_loading = false;
    _redraw();
}

// Pays through m_payRunner, so a payment disables the button while it runs and reads the bill
// again afterwards.
QCoro::Task<void> PurchaseBillDetailScreen::_paySupplier()
{
    if (!m_bill)
        co_return;
    const DocumentPayment payment = DocumentActions::supplierPayment(m_billId, m_bill->billNumber);
    // Offers the due amount as it stood when the button was pressed. It is copied, so a reload
    // that replaces m_bill in the meantime cannot leave it dangling.
    const std::function<QCoro::Task<std::optional<double>>()> due =
        [owed = m_bill->dueAmount]() -> QCoro::Task<std::optional<double>> { co_return owed; };
    co_await DocumentActions::takePayment(m_payRunner, payment, due);
}

// Opens the editor on the loaded bill's own id, so it needs both a bill and an id in it; without
// either it returns quietly.
QCoro::Task<void> PurchaseBillDetailScreen::_editPurchaseBill()
{
    if (!m_bill || !m_bill->id)
        co_return;
    auto *editor = new PurchaseBillScreen(*m_bill->id);
    co_await m_runner->load([editor] { return Navigator::push(editor); }, [this](const QVariant &result) {
        // Only a true result reads the bill again; leaving the editor without one keeps the page
        // as it is. The read is a separate task because this callback cannot await.
        if (result.toBool())
            ActionRunner::start(this, [this] { return _loadBill(); });
    });
}

QCoro::Task<void> PurchaseBillDetailScreen::_deleteBill()
{
    if (!m_bill)
        co_return;
    const StoredDocument document{StoredDocument::Kind::purchaseBill, m_billId, m_bill->billNumber};
    // Passed along instead of being called here, since this method does not itself learn whether
    // the deletion was confirmed. The true tells the screen's opener that something changed.
    const std::function<void()> close = [this] { Navigator::pop(this, true); };
    co_await DocumentActions::confirmAndDelete(m_runner, document, close);
}

QCoro::Task<void> PurchaseBillDetailScreen::_downloadPurchaseBillPdf()
{
    if (!m_bill)
        co_return;
    // The bill and its lines are copied into the lambda, so the document is made from one
    // consistent state even if the page reloads meanwhile. The payments are not handed over.
    const std::function<QCoro::Task<DocumentPdf>()> make = [bill = *m_bill, lines = m_lines] {
        return DocumentActions::purchaseBillPdf(bill, lines);
    };
    co_await DocumentActions::preview(m_runner, make);
}

// Sets the title bar first, then fills the body for one of four states: loading, failed, not
// found, or the full bill. The first three return early, so the rest can rely on m_bill holding a
// value.
void PurchaseBillDetailScreen::_redraw()
{
    UiParts::clear(m_body);
    const bool showActions = !m_loading && !m_loadError && m_bill;
    // This loop also covers the pay button, so the stricter rule for it must come afterwards. With
    // 1180 billed and 500 paid, 680 is due and the button stays; with all 1180 paid it is hidden.
    for (QPushButton *button : m_actions)
        button->setVisible(showActions);
    // Only while something is owed: on a paid bill the action could only be refused.
    m_payButton->setVisible(showActions && m_bill->dueAmount > 0);
    // Applied again on each redraw, so a reload in the middle of a payment does not make the
    // button usable early.
    m_payButton->setEnabled(!m_paying);
    // While loading only the progress mark shows.
    m_bar->setVisible(!m_loading);
    if (m_loading) {
        m_body->addWidget(UiParts::loadingPanel(this));
        return;
    }
    if (m_loadError) {
        // Retry goes back through _loadBill, which clears the error and shows the progress panel
        // again. The second callback closes the screen.
        m_body->addWidget(PurchaseUi::loadFailure(this, *m_loadError, [this] { ActionRunner::start(this, [this] { return _loadBill(); }); },
                                                   [this] { Navigator::pop(this); }));
        return;
    }
    if (!m_bill) {
        QLabel *missing = UiParts::text(QStringLiteral("Purchase bill not found"), this, 12, false, AppStyle::SecondaryText);
        missing->setObjectName(QStringLiteral("notFoundText"));
        missing->setAlignment(Qt::AlignCenter);
        m_body->addWidget(missing, 1);
        return;
    }
    // Refers into m_bill and is valid only until that is replaced, so no lambda below captures it.
    const PurchaseBill &bill = *m_bill;
    QVBoxLayout *column =
        PurchaseUi::scrollingPage(m_body, this, QStringLiteral("detailPage"), QMargins(20, 20, 20, 28), 14);
    QWidget *page = column->parentWidget();

    QLabel *number = UiParts::text(bill.billNumber, page, 18, true);
    number->setObjectName(QStringLiteral("billNumberTitle"));
    column->addWidget(number);
    column->addWidget(UiParts::muted(QStringLiteral("Review purchase bill details, supplier info, items, payment info, and summary."), page));

    QFrame *info = titledCard(page, QStringLiteral("Bill Info"), QStringLiteral("billInfoCard"));
    addRow(info, QStringLiteral("Bill Number"), bill.billNumber);
    addRow(info, QStringLiteral("Created At"), _formatDateTime(bill.createdAt));
    // Only the nonGst type gets the first label; any other value reads as a GST purchase.
    addRow(info, QStringLiteral("Bill Type"), bill.purchaseBillType == PurchaseBillType::nonGst ? QStringLiteral("Non-GST Purchase")
                                                                                                : QStringLiteral("GST Purchase"));
    addRow(info, QStringLiteral("Payment Mode"), PaymentMode::label(bill.paymentMode));
    // Any status other than unpaid and partial takes the success colour.
    const AppStyle::Look statusColour = bill.paymentStatus == QLatin1String("unpaid")    ? AppStyle::AlarmText
                                        : bill.paymentStatus == QLatin1String("partial") ? AppStyle::PendingText
                                                                                         : AppStyle::Success;
    addRow(info, QStringLiteral("Payment Status"), PaymentStatus::label(bill.paymentStatus), {}, false, statusColour);
    column->addWidget(info);

    QFrame *supplier = titledCard(page, QStringLiteral("Supplier Details"), QStringLiteral("supplierCard"));
    addRow(supplier, QStringLiteral("Supplier Name"),
           bill.supplierNameSnapshot.isEmpty() ? QStringLiteral("Unknown Supplier") : bill.supplierNameSnapshot);
    addRow(supplier, QStringLiteral("Notes"), bill.notes.isEmpty() ? QStringLiteral("—") : bill.notes);
    column->addWidget(supplier);

    QFrame *payment = titledCard(page, QStringLiteral("Payment Summary"), QStringLiteral("paymentSummaryCard"));
    // The "pay:" prefix tells these rows apart from the Summary card, which repeats some of the
    // same labels.
    addRow(payment, QStringLiteral("Grand Total"), CurrencyFormat::format(bill.grandTotal), QStringLiteral("pay:Grand Total"));
    addRow(payment, QStringLiteral("Tax"), CurrencyFormat::format(bill.taxAmount), QStringLiteral("pay:Tax"));
    addRow(payment, QStringLiteral("Input Tax Credit"), CurrencyFormat::format(bill.inputTaxCreditAmount), QStringLiteral("pay:Input Tax Credit"));
    addRow(payment, QStringLiteral("Blocked Tax"), CurrencyFormat::format(bill.blockedTaxAmount), QStringLiteral("pay:Blocked Tax"));
    addRow(payment, QStringLiteral("Paid Amount"), CurrencyFormat::format(bill.paidAmount), QStringLiteral("pay:Paid Amount"), false, AppStyle::Success);
    // The colour follows the amount itself, not the payment status: anything above zero is an
    // alarm, zero or less counts as settled.
    addRow(payment, QStringLiteral("Payable Amount"), CurrencyFormat::format(bill.dueAmount), QStringLiteral("pay:Payable Amount"), true,
           bill.dueAmount > 0 ? AppStyle::AlarmText : AppStyle::Success);
    column->addWidget(payment);

    // The entry type is spelled out because a lambda cannot be matched to the std::function
    // parameter while the template argument is still being deduced.
    column->addWidget(entriesCard<PurchaseBillPayment>(
        page, QStringLiteral("Payment History"), QStringLiteral("paymentHistoryCard"),
        noPaymentsText(bill), m_payments, QStringLiteral("paymentEntry"),
        [](QFrame *box, const PurchaseBillPayment &entry) {
            // Each entry uses this same object name, so a lookup has to start from one
            // "paymentEntry" box.
            addRow(box, QStringLiteral("Amount"), CurrencyFormat::format(entry.amount), QStringLiteral("paymentAmount"), true);
            addRow(box, QStringLiteral("Mode"), PaymentMode::label(entry.paymentMode));
            addRow(box, QStringLiteral("Date & Time"), _formatDateTime(entry.createdAt));
            // Trimmed before the test, so a note made only of spaces also shows the dash.
            addRow(box, QStringLiteral("Note"), entry.note.trimmed().isEmpty() ? QStringLiteral("—") : entry.note.trimmed());
        }));

    column->addWidget(entriesCard<PurchaseBillLine>(
        page, QStringLiteral("Purchase Items"), QStringLiteral("itemsCard"), QStringLiteral("No purchase items found"),
        m_lines, QStringLiteral("itemEntry"), [](QFrame *box, const PurchaseBillLine &line) {
            box->layout()->addWidget(UiParts::text(line.itemNameSnapshot, box, 11, true));
            addRow(box, QStringLiteral("SKU"), line.skuSnapshot.isEmpty() ? QStringLiteral("—") : line.skuSnapshot);
            addRow(box, QStringLiteral("Qty"), NumberText::quantity(line.quantity) + QLatin1Char(' ') + line.unitOfMeasureSnapshot);
            addRow(box, QStringLiteral("Rate"), CurrencyFormat::format(line.purchasePriceSnapshot));
            addRow(box, QStringLiteral("Tax"), line.taxLabelSnapshot);
            addRow(box, QStringLiteral("Tax Amount"), CurrencyFormat::format(line.taxAmount));
            // Prefers the gross total and falls back to the plain line total when the gross is not
            // positive: 118 gross over 100 shows 118, while 0 gross shows 100.
            addRow(box, QStringLiteral("Line Total"),
                   CurrencyFormat::format(line.grossLineTotal > 0 ? line.grossLineTotal : line.lineTotal),
                   QStringLiteral("lineTotal"), true);
        }));

    // These figures come from the bill as stored and are not added up again from the lines listed
    // above.
    QFrame *summary = titledCard(page, QStringLiteral("Summary"), QStringLiteral("summaryCard"));
    addRow(summary, QStringLiteral("Subtotal"), CurrencyFormat::format(bill.subtotal));
    addRow(summary, QStringLiteral("Tax"), CurrencyFormat::format(bill.taxAmount));
    addRow(summary, QStringLiteral("Input Tax Credit"), CurrencyFormat::format(bill.inputTaxCreditAmount));
    addRow(summary, QStringLiteral("Blocked Tax"), CurrencyFormat::format(bill.blockedTaxAmount));
    summary->layout()->addWidget(UiParts::divider(summary));
    addRow(summary, QStringLiteral("Grand Total"), CurrencyFormat::format(bill.grandTotal), QStringLiteral("summary:Grand Total"), true);
    column->addWidget(summary);
    // Keeps the cards together at the top when they do not fill the page.
    column->addStretch();
}
