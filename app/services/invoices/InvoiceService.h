#pragma once

#include "models/CollectionRecords.h"
#include "models/Invoice.h"
#include "models/InvoiceBundle.h"
#include "models/InvoiceLine.h"
#include "models/InvoicePayment.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class BackendError;
class QueryBuilder;

// How many pending invoices fall due today and how many are past their due date, in India time.
struct DueDateMetrics {
    int dueToday = 0;
    int overdue = 0;

    bool operator==(const DueDateMetrics &) const = default;
};

// The optional filters of an invoice search.
struct InvoiceSearchFilter {
    QString invoiceNumberQuery = {};         // anywhere in the number, any case
    std::optional<QDateTime> startDate = {}; // "created_at" from, inclusive
    std::optional<QDateTime> endDate = {};   // "created_at" to, inclusive
    std::optional<QDateTime> endBefore = {}; // "created_at" before, exclusive (a day's end: the next midnight)
};

// The document an invoice is made from, when any: the backend marks that quotation converted or
// that order completed in the same transaction, and refuses a source that already has an invoice.
struct InvoiceSourceIds {
    std::optional<qint64> quotationId = {};
    std::optional<qint64> orderId = {};
    std::optional<qint64> onlineOrderId = {}; // refused with OnlineOrderAlreadyConvertedException
};

// Sales invoices: reads of "invoices", "invoice_lines" and "invoice_payments" inside the active
// business, and the four invoice functions under the business-scoped call. Without an active
// business the reads answer nothing and the functions go without "p_business_id" (the backend
// refuses them).
class InvoiceService {
public:
    using SearchFilter = InvoiceSearchFilter;

    // Newest first, at most `limit`.
    static QCoro::Task<QList<Invoice>> searchInvoices(int limit, SearchFilter filter = {});
    static QCoro::Task<std::optional<Invoice>> getInvoiceById(qint64 invoiceId);
    // In the order they were written.
    static QCoro::Task<QList<InvoiceLine>> getInvoiceLines(qint64 invoiceId);
    // None, after one request, when the invoice is not there (or not the business's).
    static QCoro::Task<std::optional<InvoiceBundle>> getInvoiceBundle(qint64 invoiceId);
    // Newest first.
    static QCoro::Task<QList<InvoicePayment>> getInvoicePayments(qint64 invoiceId);

    // What create_invoice is sent for the invoice, its lines and source.
    static QJsonObject createParams(const Invoice &invoice, const QList<InvoiceLine> &lines,
                                    std::optional<double> initialPaidAmount = std::nullopt,
                                    std::optional<QString> initialPaymentMode = std::nullopt,
                                    const InvoiceSourceIds &source = {});
    // The answer of create_invoice: "invoice_id", "invoice_number", "payment_status",
    // "paid_amount", "due_amount", ... `attemptId` (SaveAttempt) names the attempt: sent again
    // with it, the answer is the invoice the first send stored.
    static QCoro::Task<QJsonObject> createInvoice(Invoice invoice, QList<InvoiceLine> lines,
                                                  std::optional<double> initialPaidAmount = std::nullopt,
                                                  std::optional<QString> initialPaymentMode = std::nullopt,
                                                  InvoiceSourceIds source = {}, QString attemptId = {});
    static QCoro::Task<QJsonObject> updateInvoice(Invoice invoice, qint64 invoiceId, QList<InvoiceLine> lines);
    static QCoro::Task<void> deleteInvoice(qint64 invoiceId);
    // `paymentMode` is the account: "cash" or "bank". `attemptId` (SaveAttempt) names the attempt;
    // without one, each call is an attempt of its own.
    static QCoro::Task<QJsonObject> receiveInvoicePayment(qint64 invoiceId, double amount, QString paymentMode,
                                                          QString note, QString attemptId = {});

    // Pending invoices (unpaid or partial, something due, a due date), by due date then newest.
    static QCoro::Task<QList<Invoice>> getDueTodayInvoices();
    static QCoro::Task<QList<Invoice>> getOverdueInvoices();
    static QCoro::Task<DueDateMetrics> getDueDateMetrics();

    // ---- collections -----------------------------------------------------------------------
    // Unpaid and partly paid invoices, newest first, at most `limit`; `query` (trimmed) matches
    // the number, the customer's name or phone, as typed.
    static QCoro::Task<QList<Invoice>> searchUnpaidInvoices(std::optional<QString> query = std::nullopt,
                                                            int limit = 50);
    static QCoro::Task<QList<CollectionHandoverSummary>>
    getPendingCollectionSummaries(std::optional<QString> query = std::nullopt);
    static QCoro::Task<QList<AssignedInvoiceCollection>>
    searchOwnerAssignedUnpaidInvoices(std::optional<QString> query = std::nullopt, int limit = 50);
    // The signed-in member's own assignments.
    static QCoro::Task<QList<AssignedInvoiceCollection>> searchAssignedUnpaidInvoices(QString query);
    // Rebuilt from the receipts and invoices when the backend lacks the function.
    static QCoro::Task<QList<CollectionHandoverDetail>> getPendingCollectionBreakdown(QString memberUserId);
    static QCoro::Task<void> assignInvoiceCollection(qint64 invoiceId, QString memberUserId, QString note);
    static QCoro::Task<void> unassignInvoiceCollection(qint64 invoiceId,
                                                       std::optional<QString> memberUserId = std::nullopt);
    // Takes over exactly the reviewed receipts; the backend refuses when the member's pending
    // receipts are no longer those. The answer holds "total_amount".
    static QCoro::Task<QJsonObject> markCollectionReceived(QString memberUserId, QList<qint64> receiptIds);
    static QCoro::Task<std::optional<InvoicePaymentBundle>> getCollectableInvoiceBundle(qint64 invoiceId);
    // Figures over every unpaid invoice of a view: scope "all", "assigned" (every assignment) or
    // "mine" (the caller's); `due` "today" or "overdue" narrows them.
    static QCoro::Task<UnpaidInvoiceStats> getUnpaidInvoiceStats(QString scope,
                                                                 std::optional<QString> query = std::nullopt,
                                                                 std::optional<QString> due = std::nullopt);

    // The or-filter value that matches `text` literally in any of `columns` (ilike, anywhere).
    static QString _containsAnyFilter(const QStringList &columns, const QString &text);
    static bool _isMissingPendingCollectionBreakdownRpc(const BackendError &error);
    static QCoro::Task<QList<CollectionHandoverDetail>>
    _getPendingCollectionBreakdownFallback(std::optional<QString> businessId, QString memberUserId);

    static QueryBuilder _selectInvoices(const QString &columns = QStringLiteral("*"));
    static QueryBuilder _selectInvoiceLines();
    static QueryBuilder _selectInvoicePayments();

    // The India midnight that starts a due date's day; none for an empty text or one that does
    // not read as an ISO-8601 date or date-time (surrounding blanks included).
    static std::optional<QDateTime> _dueDayStart(const std::optional<QString> &dueDate);
    enum class DueKind { Later, Today, Overdue };
    static DueKind _dueKind(const std::optional<QString> &dueDate, const QDateTime &todayStart);
    // The invoices with something due whose due date is of `kind` today, earliest due first.
    static QCoro::Task<QList<Invoice>> _getPendingDueInvoices(DueKind kind);
};
