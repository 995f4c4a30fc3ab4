/*
 * Supplies the supplier's side of the shared party detail page: its texts, its figures and
 * documents, its info lines and its status colours. The base class asks for these through virtual
 * methods, and fetchAccount() gathers the summary and then the bills into one PartyAccount.
 * Opening a bill pushes its screen and loads the figures again after it closes.
 */
#include "SupplierDetailScreen.h"

#include "PartyDetailViews.h"
#include "screens/purchases/PurchaseBillDetailScreen.h"
#include "services/parties/SupplierService.h"
#include "services/team/TeamService.h"
#include "widgets/Navigator.h"

#include <QPointer>

SupplierDetailScreen::SupplierDetailScreen(Supplier supplier, QWidget *parent)
    : PartyDetailScreen(supplier.id,
                        {QStringLiteral("supplierDetailScreen"), QStringLiteral("Supplier Details"),
                         QStringLiteral("View supplier information and account summary."),
                         QStringLiteral("Total Bills"), QStringLiteral("Pending Bills"),
                         QStringLiteral("Supplier Information"), QStringLiteral("Total Purchase"),
                         QStringLiteral("Paid"), QStringLiteral("Purchase Bills"),
                         QStringLiteral("No purchase bills found"), QStringLiteral("bill_number")},
                        parent),
      m_supplier(std::move(supplier))
{
    // By now m_supplier is set and virtual calls reach this class's overrides; neither is true
    // while the base constructor runs.
    start();
}

QCoro::Task<PartyAccount> SupplierDetailScreen::fetchAccount(qint64 partyId)
{
    // Purchase bills and their totals are refused to whoever may not manage purchases.
    if (!TeamService::canManagePurchases())
        co_return PartyAccount{};
    // The figures are looked up by name, and a key that is absent counts as 0. The bills are
    // requested only after the summary has arrived, so a failure of either call yields no
    // half-filled account.
    const QMap<QString, double> summary = co_await SupplierService::getSupplierSummary(partyId);
    PartyAccount account;
    account.first = summary.value(QStringLiteral("totalPurchase"), 0);
    account.second = summary.value(QStringLiteral("totalPaid"), 0);
    account.due = summary.value(QStringLiteral("totalDue"), 0);
    account.documents = co_await SupplierService::getSupplierPurchaseBills(partyId);
    co_return account;
}

QList<PartyDetailScreen::InfoLine> SupplierDetailScreen::infoLines() const
{
    return {
        {QStringLiteral("Phone"), m_supplier.phone},
        {QStringLiteral("Email"), m_supplier.email},
        {QStringLiteral("GST / Tax ID"), m_supplier.gstNumber},
        {QStringLiteral("State"), m_supplier.state},
        {QStringLiteral("Address"), m_supplier.address, true, QStringLiteral("No address added")},
        {QStringLiteral("Notes"), m_supplier.notes, true, QStringLiteral("No notes added")},
    };
}

// Any status other than the two exact matches gets the unpaid tone, including an empty one or
// "Paid" with a capital.
QString SupplierDetailScreen::statusColor(const QString &storedStatus) const
{
    // Compared as stored: only exactly "partial" is orange.
    if (storedStatus == QLatin1String("paid"))
        return PartyDetailViews::paidColor;
    if (storedStatus == QLatin1String("partial"))
        return PartyDetailViews::partialColor;
    return PartyDetailViews::unpaidColor;
}

QCoro::Task<void> SupplierDetailScreen::_openPurchaseBill(qint64 billId)
{
    // The screen may be destroyed while the bill is open and this coroutine is suspended; the
    // guarded pointer then reads null and the reload is skipped.
    QPointer<SupplierDetailScreen> self(this);
    co_await Navigator::push(new PurchaseBillDetailScreen(billId));
    // Whatever the bill screen did (paid, edited, deleted), the figures may have moved.
    if (self)
        co_await _loadSummary();
}
