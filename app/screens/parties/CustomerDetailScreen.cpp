/*
 * Fills a shared party page with one customer's labels, account figures, contact lines and status
 * colours, which the base class takes through its constructor and virtual methods. A tapped
 * invoice runs through one coroutine that builds its PDF, waits for the preview to close and
 * reloads the account if a payment was received there. That coroutine can outlive the screen, so
 * it checks a guarded pointer before using the screen again.
 */
#include "CustomerDetailScreen.h"

#include "PartyDetailViews.h"
#include "documents/InvoicePdfService.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "services/business/BusinessProfileService.h"
#include "services/invoices/InvoiceService.h"
#include "services/parties/CustomerService.h"
#include "utils/ErrorText.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

#include <QPointer>

// The base is initialised before m_customer, so customer.id is read before the move empties the
// parameter.
CustomerDetailScreen::CustomerDetailScreen(Customer customer, QWidget *parent)
    : PartyDetailScreen(customer.id,
                        {QStringLiteral("customerDetailScreen"), QStringLiteral("Customer Details"),
                         QStringLiteral("View customer information and account summary."),
                         QStringLiteral("Total Invoices"), QStringLiteral("Pending Invoices"),
                         QStringLiteral("Customer Information"), QStringLiteral("Total Sales"),
                         QStringLiteral("Received"), QStringLiteral("Invoices"), QStringLiteral("No invoices found"),
                         QStringLiteral("invoice_number")},
                        parent),
      m_customer(std::move(customer))
{
    // Started here because m_customer is now set and virtual calls reach this class's overrides.
    start();
}

QCoro::Task<PartyAccount> CustomerDetailScreen::fetchAccount(qint64 partyId)
{
    // One after the other, as a pair: the figures and the list they sum.
    const QMap<QString, double> summary = co_await CustomerService::getCustomerSummary(partyId);
    // A figure missing from the summary counts as 0.
    PartyAccount account;
    account.first = summary.value(QStringLiteral("totalSales"), 0);
    account.second = summary.value(QStringLiteral("totalReceived"), 0);
    account.due = summary.value(QStringLiteral("totalDue"), 0);
    account.documents = co_await CustomerService::getCustomerInvoices(partyId);
    co_return account;
}

QList<PartyDetailScreen::InfoLine> CustomerDetailScreen::infoLines() const
{
    return {
        {QStringLiteral("Phone"), m_customer.phone},
        {QStringLiteral("Email"), m_customer.email},
        {QStringLiteral("State"), m_customer.state},
        {QStringLiteral("GST / Tax ID"), m_customer.gstNumber},
        {QStringLiteral("Address"), m_customer.address, true, QStringLiteral("No address added")},
    };
}

QString CustomerDetailScreen::statusColor(const QString &storedStatus) const
{
    // The match is exact, so a partly paid, empty or unknown status gets the unpaid colour.
    return storedStatus == QLatin1String("paid") ? PartyDetailViews::paidColor : PartyDetailViews::unpaidColor;
}

QCoro::Task<void> CustomerDetailScreen::_openInvoice(qint64 invoiceId)
{
    // A second tap while the first PDF is being built would stack two previews.
    if (m_opening)
        co_return;
    // Set before the first wait, so a tap arriving during it is turned away above.
    m_opening = true;
    // Becomes null if the screen is destroyed while the coroutine is suspended.
    QPointer<CustomerDetailScreen> self(this);
    try {
        const std::optional<InvoiceBundle> bundle = co_await InvoiceService::getInvoiceBundle(invoiceId);
        if (bundle) {
            const BusinessProfile profile = co_await BusinessProfileService::getProfile();
            const InvoicePdfResult pdf = co_await InvoicePdfService::generateInvoicePdf(profile, bundle->invoice, bundle->lines);
            if (!self)
                co_return;
            // The stored id wins; the tapped one stands in when the record carries none.
            const std::optional<qint64> id = bundle->invoice.id ? bundle->invoice.id : std::optional(invoiceId);
            const std::optional<QString> status = bundle->invoice.paymentStatus;
            const QVariant result = co_await Navigator::push(
                new InvoicePreviewScreen(pdf.bytes, pdf.fileName, bundle->invoice.invoiceNumber, id, status));
            if (self && result == QVariant(InvoicePreviewScreen::paidResult))
                co_await _loadSummary();
        }
    } catch (...) {
        if (self)
            MessageBar::show(this, ErrorText::forDisplay(std::current_exception()));
    }
    // Reached after success, a missing invoice and an exception alike, so invoices can be opened
    // again.
    if (self)
        m_opening = false;
}
