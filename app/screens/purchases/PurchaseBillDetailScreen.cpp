#include "PurchaseBillDetailScreen.h"

#include "PurchaseBillScreen.h"
#include "PurchaseUi.h"
#include "documents/PurchaseBillPdfService.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "widgets/UiParts.h"
#include "services/purchases/PurchaseBillService.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "utils/IstTime.h"
#include "utils/NumberText.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PaymentEntryDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kRed = QStringLiteral("#C62828");
const QString kOrange = QStringLiteral("#EF6C00");
const QString kGreen = QStringLiteral("#2E7D32");

QFrame *titledCard(QWidget *parent, const QString &title, const QString &name)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(name);
    card->layout()->addWidget(UiParts::text(title, card, 12, true));
    return card;
}

void addRow(QFrame *card, const QString &label, const QString &value, const QString &name = {}, bool emphasised = false,
            const QString &color = {})
{
    card->layout()->addWidget(PurchaseUi::valueRow(card, label, value, name, emphasised, color));
}

} // namespace

PurchaseBillDetailScreen::PurchaseBillDetailScreen(qint64 billId, QWidget *parent) : QWidget(parent), m_billId(billId)
{
    setObjectName(QStringLiteral("purchaseBillDetailScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#purchaseBillDetailScreen { background: #F5F3F0; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = UiParts::appBar(this, QStringLiteral("Purchase Bill Details"), [this] { Navigator::pop(this); });
    const auto action = [this](const QString &glyph, const QString &tip, const QString &name, std::function<void()> run) {
        auto *button = new QPushButton(m_bar);
        IconButton::makeTitleAction(button, glyph, name, tip);
        connect(button, &QPushButton::clicked, this, std::move(run));
        m_bar->layout()->addWidget(button);
        m_actions.append(button);
        return button;
    };
    action(QStringLiteral("⤓"), QStringLiteral("Download"), QStringLiteral("downloadButton"), [this] { _downloadPurchaseBillPdf(); });
    action(QStringLiteral("✎"), QStringLiteral("Edit"), QStringLiteral("editButton"), [this] { _editPurchaseBill(); });
    action(QStringLiteral("🗑"), QStringLiteral("Delete"), QStringLiteral("deleteButton"), [this] { _deleteBill(); });
    m_payButton = action(QStringLiteral("₹"), QStringLiteral("Pay Supplier"), QStringLiteral("payButton"), [this] { _paySupplier(); });
    outer->addWidget(m_bar);
    auto *host = new QWidget(this);
    m_body = new QVBoxLayout(host);
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host, 1);
    _redraw();
    _loadBill();
}

QString PurchaseBillDetailScreen::_formatDateTime(const QString &text)
{
    const std::optional<QDateTime> ist = IstTime::parseToIst(text);
    return ist ? ist->toString(QStringLiteral("dd/MM/yyyy  HH:mm")) : text;
}

QString PurchaseBillDetailScreen::_paymentModeLabel(const QString &mode)
{
    return PurchaseBillScreen::_paymentModeLabel(mode);
}

QString PurchaseBillDetailScreen::_paymentStatusLabel(const QString &status)
{
    if (status == QLatin1String("unpaid"))
        return QStringLiteral("Unpaid");
    if (status == QLatin1String("partial"))
        return QStringLiteral("Partial");
    return QStringLiteral("Paid");
}

QCoro::Task<void> PurchaseBillDetailScreen::_loadBill()
{
    QPointer<PurchaseBillDetailScreen> self(this);
    const bool first = !m_loadedOnce;
    if (first && m_loadError) {
        // Retry after a failed first load.
        m_loadError.reset();
        m_loading = true;
        _redraw();
    }
    try {
        const std::optional<PurchaseBillBundle> bundle = co_await PurchaseBillService::getPurchaseBillBundle(m_billId);
        const QList<PurchaseBillPayment> payments = co_await PurchaseBillService::getPurchaseBillPayments(m_billId);
        if (!self)
            co_return;
        m_bill = bundle ? std::optional(bundle->bill) : std::nullopt;
        m_lines = bundle ? bundle->lines : QList<PurchaseBillLine>();
        m_payments = payments;
        m_loading = false;
        m_loadedOnce = true;
    } catch (...) {
        if (!self)
            co_return;
        if (!first) {
            // A failed reload keeps what is shown.
            MessageBar::show(this, ErrorText::forDisplay(std::current_exception()));
            co_return;
        }
        m_loadError = ErrorText::forDisplay(std::current_exception());
        m_loading = false;
    }
    _redraw();
}

QCoro::Task<void> PurchaseBillDetailScreen::_paySupplier()
{
    if (m_paying)
        co_return;
    m_paying = true;
    m_payButton->setEnabled(false);
    QPointer<PurchaseBillDetailScreen> self(this);
    const auto finish = [&] {
        if (!self)
            return;
        m_paying = false;
        m_payButton->setEnabled(true);
    };
    if (!m_bill) {
        finish();
        co_return;
    }
    if (!(m_bill->dueAmount > 0)) {
        MessageBar::show(this, QStringLiteral("This purchase bill is already fully paid"));
        finish();
        co_return;
    }
    const QString subtitle = QStringLiteral("Purchase Bill ") + m_bill->billNumber;
    const double due = m_bill->dueAmount;
    const std::optional<PaymentEntryResult> entry =
        co_await PaymentEntryDialog::open(QStringLiteral("Pay Supplier"), subtitle, due, QStringLiteral("Pay"));
    if (!self)
        co_return;
    if (!entry) {
        finish();
        co_return;
    }
    try {
        co_await PurchaseBillService::payPurchaseBill(m_billId, entry->amount, entry->mode, entry->note);
        if (self) {
            co_await _loadBill();
            if (self)
                MessageBar::show(this, QStringLiteral("Supplier payment saved successfully"));
        }
    } catch (...) {
        if (self)
            MessageBar::show(this, ErrorText::forDisplay(std::current_exception()));
    }
    finish();
}

QCoro::Task<void> PurchaseBillDetailScreen::_editPurchaseBill()
{
    if (!m_bill || !m_bill->id)
        co_return;
    QPointer<PurchaseBillDetailScreen> self(this);
    const QVariant result = co_await Navigator::push(new PurchaseBillScreen(*m_bill->id));
    if (self && result.toBool())
        co_await _loadBill();
}

QCoro::Task<void> PurchaseBillDetailScreen::_deleteBill()
{
    if (!m_bill)
        co_return;
    QPointer<PurchaseBillDetailScreen> self(this);
    const QString number = m_bill->billNumber;
    const QString text = QStringLiteral("This will permanently delete ") + number
                         + QStringLiteral(" and reverse all related effects, including stock, payments, ledger entries, and "
                                          "input tax impact. Use this only if the purchase bill was created by mistake.");
    const bool confirmed = co_await ConfirmDialog::ask(this, QStringLiteral("Delete purchase bill?"), text, QStringLiteral("Delete"));
    if (!self || !confirmed)
        co_return;
    try {
        co_await PurchaseBillService::deletePurchaseBill(m_billId);
        if (!self)
            co_return;
        MessageBar::show(this, number + QStringLiteral(" deleted successfully"));
        Navigator::pop(this, true);
    } catch (...) {
        if (self)
            MessageBar::show(this, ErrorText::forDisplay(std::current_exception()));
    }
}

QCoro::Task<void> PurchaseBillDetailScreen::_downloadPurchaseBillPdf()
{
    if (!m_bill)
        co_return;
    QPointer<PurchaseBillDetailScreen> self(this);
    const PurchaseBill bill = *m_bill;
    const QList<PurchaseBillLine> lines = m_lines;
    try {
        const PurchaseBillPdfResult pdf = co_await PurchaseBillPdfService::generatePurchaseBillPdf(bill, lines);
        if (!self)
            co_return;
        const std::optional<QString> title = QStringLiteral("Purchase Bill");
        co_await Navigator::push(new InvoicePreviewScreen(pdf.bytes, pdf.fileName, bill.billNumber, std::nullopt,
                                                          std::nullopt, title));
    } catch (...) {
        if (self)
            MessageBar::show(this, ErrorText::forDisplay(std::current_exception()));
    }
}

void PurchaseBillDetailScreen::_redraw()
{
    UiParts::clear(m_body);
    const bool showActions = !m_loading && !m_loadError && m_bill;
    for (QPushButton *button : m_actions)
        button->setVisible(showActions);
    m_payButton->setEnabled(!m_paying);
    // While loading only the progress mark shows.
    m_bar->setVisible(!m_loading);
    if (m_loading) {
        m_body->addWidget(UiParts::loadingPanel(this));
        return;
    }
    if (m_loadError) {
        m_body->addWidget(PurchaseUi::loadFailure(this, *m_loadError, [this] { _loadBill(); }, [this] { Navigator::pop(this); }));
        return;
    }
    if (!m_bill) {
        QLabel *missing = UiParts::text(QStringLiteral("Purchase bill not found"), this, 12, false, QStringLiteral("#7A7068"));
        missing->setObjectName(QStringLiteral("notFoundText"));
        missing->setAlignment(Qt::AlignCenter);
        m_body->addWidget(missing, 1);
        return;
    }
    const PurchaseBill &bill = *m_bill;
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setStyleSheet(QStringLiteral("background: #F5F3F0;"));
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("detailPage"));
    page->setStyleSheet(QStringLiteral("#detailPage { background: transparent; }"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 28);
    column->setSpacing(14);
    scroll->setWidget(page);
    m_body->addWidget(scroll);

    QLabel *number = UiParts::text(bill.billNumber, page, 18, true);
    number->setObjectName(QStringLiteral("billNumberTitle"));
    column->addWidget(number);
    column->addWidget(UiParts::muted(QStringLiteral("Review purchase bill details, supplier info, items, payment info, and summary."), page));

    QFrame *info = titledCard(page, QStringLiteral("Bill Info"), QStringLiteral("billInfoCard"));
    addRow(info, QStringLiteral("Bill Number"), bill.billNumber);
    addRow(info, QStringLiteral("Created At"), _formatDateTime(bill.createdAt));
    addRow(info, QStringLiteral("Bill Type"), bill.purchaseBillType == PurchaseBillType::nonGst ? QStringLiteral("Non-GST Purchase")
                                                                                                : QStringLiteral("GST Purchase"));
    addRow(info, QStringLiteral("Payment Mode"), _paymentModeLabel(bill.paymentMode));
    const QString statusColor = bill.paymentStatus == QLatin1String("unpaid")    ? kRed
                                : bill.paymentStatus == QLatin1String("partial") ? kOrange
                                                                                 : kGreen;
    addRow(info, QStringLiteral("Payment Status"), _paymentStatusLabel(bill.paymentStatus), {}, false, statusColor);
    column->addWidget(info);

    QFrame *supplier = titledCard(page, QStringLiteral("Supplier Details"), QStringLiteral("supplierCard"));
    addRow(supplier, QStringLiteral("Supplier Name"),
           bill.supplierNameSnapshot.isEmpty() ? QStringLiteral("Unknown Supplier") : bill.supplierNameSnapshot);
    addRow(supplier, QStringLiteral("Notes"), bill.notes.isEmpty() ? QStringLiteral("—") : bill.notes);
    column->addWidget(supplier);

    QFrame *payment = titledCard(page, QStringLiteral("Payment Summary"), QStringLiteral("paymentSummaryCard"));
    addRow(payment, QStringLiteral("Grand Total"), CurrencyFormat::format(bill.grandTotal), QStringLiteral("pay:Grand Total"));
    addRow(payment, QStringLiteral("Tax"), CurrencyFormat::format(bill.taxAmount), QStringLiteral("pay:Tax"));
    addRow(payment, QStringLiteral("Input Tax Credit"), CurrencyFormat::format(bill.inputTaxCreditAmount), QStringLiteral("pay:Input Tax Credit"));
    addRow(payment, QStringLiteral("Blocked Tax"), CurrencyFormat::format(bill.blockedTaxAmount), QStringLiteral("pay:Blocked Tax"));
    addRow(payment, QStringLiteral("Paid Amount"), CurrencyFormat::format(bill.paidAmount), QStringLiteral("pay:Paid Amount"), false, kGreen);
    addRow(payment, QStringLiteral("Payable Amount"), CurrencyFormat::format(bill.dueAmount), QStringLiteral("pay:Payable Amount"), true,
           bill.dueAmount > 0 ? kRed : kGreen);
    column->addWidget(payment);

    QFrame *history = titledCard(page, QStringLiteral("Payment History"), QStringLiteral("paymentHistoryCard"));
    if (m_payments.isEmpty()) {
        history->layout()->addWidget(UiParts::muted(QStringLiteral("No payment entries found"), history));
    } else {
        for (const PurchaseBillPayment &entry : m_payments) {
            QFrame *box = UiParts::card(history);
            box->setObjectName(QStringLiteral("paymentEntry"));
            addRow(box, QStringLiteral("Amount"), CurrencyFormat::format(entry.amount), QStringLiteral("paymentAmount"), true);
            addRow(box, QStringLiteral("Mode"), _paymentModeLabel(entry.paymentMode));
            addRow(box, QStringLiteral("Date & Time"), _formatDateTime(entry.createdAt));
            addRow(box, QStringLiteral("Note"), entry.note.trimmed().isEmpty() ? QStringLiteral("—") : entry.note.trimmed());
            history->layout()->addWidget(box);
        }
    }
    column->addWidget(history);

    QFrame *items = titledCard(page, QStringLiteral("Purchase Items"), QStringLiteral("itemsCard"));
    if (m_lines.isEmpty()) {
        items->layout()->addWidget(UiParts::muted(QStringLiteral("No purchase items found"), items));
    } else {
        for (const PurchaseBillLine &line : m_lines) {
            QFrame *box = UiParts::card(items);
            box->setObjectName(QStringLiteral("itemEntry"));
            box->layout()->addWidget(UiParts::text(line.itemNameSnapshot, box, 11, true));
            addRow(box, QStringLiteral("SKU"), line.skuSnapshot.isEmpty() ? QStringLiteral("—") : line.skuSnapshot);
            addRow(box, QStringLiteral("Qty"), NumberText::quantity(line.quantity) + QLatin1Char(' ') + line.unitOfMeasureSnapshot);
            addRow(box, QStringLiteral("Rate"), CurrencyFormat::format(line.purchasePriceSnapshot));
            addRow(box, QStringLiteral("Tax"), line.taxLabelSnapshot);
            addRow(box, QStringLiteral("Tax Amount"), CurrencyFormat::format(line.taxAmount));
            addRow(box, QStringLiteral("Line Total"),
                   CurrencyFormat::format(line.grossLineTotal > 0 ? line.grossLineTotal : line.lineTotal),
                   QStringLiteral("lineTotal"), true);
            items->layout()->addWidget(box);
        }
    }
    column->addWidget(items);

    QFrame *summary = titledCard(page, QStringLiteral("Summary"), QStringLiteral("summaryCard"));
    addRow(summary, QStringLiteral("Subtotal"), CurrencyFormat::format(bill.subtotal));
    addRow(summary, QStringLiteral("Tax"), CurrencyFormat::format(bill.taxAmount));
    addRow(summary, QStringLiteral("Input Tax Credit"), CurrencyFormat::format(bill.inputTaxCreditAmount));
    addRow(summary, QStringLiteral("Blocked Tax"), CurrencyFormat::format(bill.blockedTaxAmount));
    summary->layout()->addWidget(UiParts::divider(summary));
    addRow(summary, QStringLiteral("Grand Total"), CurrencyFormat::format(bill.grandTotal), QStringLiteral("summary:Grand Total"), true);
    column->addWidget(summary);
    column->addStretch();
}
