/*
 * Reads and writes quotations as coroutines that keep no state between calls. Reads build filtered
 * queries and turn the rows into models, while writes pass header and lines together to
 * SalesDocTable, which is told the backend's names through quotationsKind. Status changes share
 * updateStatus; moveStatus and markSentIfDraft wrap it and turn a 409 into a return value, letting
 * other failures through. duplicateQuotation chains getQuotationBundle and createQuotation.
 */
#include "QuotationService.h"

#include "BackendError.h"
#include "services/core/BusinessGateway.h"
#include "services/core/ReplyRecords.h"
#include "services/salesdocs/SalesDocTable.h"
#include "utils/AppException.h"
#include "utils/ErrorText.h"
#include "utils/IstTime.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// These texts are the backend's own table, column, function and parameter names, so the compiler
// cannot check them. Renaming one here without the matching database change fails only when the
// request runs.
const SalesDocKind quotationsKind{
    .noun = QStringLiteral("quotation"),
    .table = QStringLiteral("quotations"),
    .linesTable = QStringLiteral("quotation_lines"),
    .lineParentColumn = QStringLiteral("quotation_id"),
    .liveTable = LiveTable::Quotations,
    .createFunction = QStringLiteral("create_quotation"),
    .updateFunction = QStringLiteral("update_quotation"),
    .deleteFunction = QStringLiteral("delete_quotation"),
    .convertFunction = QStringLiteral("mark_quotation_converted"),
    .idParameter = QStringLiteral("p_quotation_id"),
    .headerParameter = QStringLiteral("p_quotation"),
    .linesParameter = QStringLiteral("p_lines"),
    .idKey = QStringLiteral("quotation_id"),
    .linesRequired = QStringLiteral("At least one quotation item is required"),
};

QJsonArray linesParam(const QList<QuotationLine> &lines)
{
    QList<QJsonObject> rows;
    for (const QuotationLine &line : lines)
        rows << line.toMap();
    return SalesDocTable::linesParameter(quotationsKind, rows);
}

} // namespace

const SalesDocKind &QuotationService::kind()
{
    return quotationsKind;
}

// Escapes twice, because the text passes two readers: the LIKE pattern and the quoted value of the
// filter. Searching for 50% gives 50\% as literal, %50\%% as pattern, and "%50\\%%" as the result.
QString QuotationService::_containsPattern(const QString &text)
{
    QString literal;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            literal += QLatin1Char('\\');
        literal += c;
    }
    QString pattern = QLatin1Char('%') + literal + QLatin1Char('%');
    // Backslashes are doubled before quotes are escaped. In the other order, the backslash put
    // before each quote would be doubled too and the quote would end the value early.
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + pattern + QLatin1Char('"');
}

QCoro::Task<QList<Quotation>> QuotationService::searchQuotations(QString search, QString status)
{
    QueryBuilder query = SalesDocTable::documents(quotationsKind);
    const QString text = search.trimmed();
    if (!text.isEmpty()) {
        const QString pattern = _containsPattern(text);
        // One arg call fills all three places and does not scan the inserted text again, so a
        // search containing %1 survives. The quotes around the pattern keep commas and brackets in
        // the search from splitting the filter.
        query.or_(QStringLiteral("quotation_number.ilike.%1,customer_name.ilike.%1,customer_phone.ilike.%1").arg(pattern));
    }
    if (!status.isEmpty() && status != QLatin1String("all"))
        query.eq(QStringLiteral("status"), status);
    // Postgres puts nulls first in a descending order by default; they are sent last here so that
    // rows without a creation time do not use up the limit.
    QueryBuilder::OrderOptions newestFirst;
    newestFirst.ascending = false;
    newestFirst.nullsFirst = false;
    newestFirst.nullsSet = true;
    query.order(QStringLiteral("created_at"), newestFirst).limit(searchLimit);
    const QJsonValue rows = co_await query.data();
    co_return recordsOf<Quotation>(rows);
}

QCoro::Task<std::optional<QuotationBundle>> QuotationService::getQuotationBundle(qint64 quotationId)
{
    QueryBuilder header = SalesDocTable::documents(quotationsKind);
    header.eq(QStringLiteral("id"), quotationId).maybeSingle();
    const QJsonValue row = co_await header.data();
    // No matching row is an ordinary outcome, answered with none before the lines are requested.
    if (row.isNull() || row.isUndefined())
        co_return std::nullopt;
    QuotationBundle bundle;
    bundle.quotation = Quotation::fromMap(JsonReply::to<QJsonObject>(row));
    const QJsonArray lineRows = co_await SalesDocTable::lines(quotationsKind, quotationId);
    bundle.lines = recordsOf<QuotationLine>(lineRows);
    co_return bundle;
}

QCoro::Task<std::optional<QString>> QuotationService::getConvertedInvoiceNumber(qint64 invoiceId)
{
    QueryBuilder query = BusinessGateway::from(QStringLiteral("invoices"));
    query.select(QStringLiteral("invoice_number")).eq(QStringLiteral("id"), invoiceId).maybeSingle();
    const QJsonValue row = co_await query.data();
    if (!row.isObject())
        co_return std::nullopt;
    // Going through QVariant accepts a number stored as text or as a JSON number;
    // QJsonValue::toString alone would give an empty text for the latter.
    const QString number = row.toObject().value(QStringLiteral("invoice_number")).toVariant().toString().trimmed();
    if (number.isEmpty())
        co_return std::nullopt;
    co_return number;
}

QString QuotationService::_previewFromProfile(const std::optional<QJsonObject> &row)
{
    if (!row)
        return QStringLiteral("QT-0001");
    QString prefix = row->value(QStringLiteral("quotation_prefix")).toString().trimmed();
    if (prefix.isEmpty())
        prefix = QStringLiteral("QT");
    const QJsonValue currentValue = row->value(QStringLiteral("quotation_current_number"));
    const QJsonValue startValue = row->value(QStringLiteral("quotation_start_number"));
    // A missing or null counter reads as 0 and a missing start as 1, so a profile without
    // numbering settings previews number 1.
    const qint64 current = currentValue.isDouble() ? static_cast<qint64>(currentValue.toDouble()) : 0;
    const qint64 start = startValue.isDouble() ? static_cast<qint64>(startValue.toDouble()) : 1;
    // The start number is a floor, not an offset: current 3 with start 100 gives 100, and current
    // 120 with start 100 gives 121.
    const qint64 next = qMax(current + 1, start);
    // Four digits is a minimum width: 7 becomes 0007, while 12345 is kept whole. The prefix is
    // joined outside arg, so a percent sign in it is not taken for a placeholder.
    return prefix + QLatin1Char('-') + QStringLiteral("%1").arg(next, 4, 10, QLatin1Char('0'));
}

QCoro::Task<QString> QuotationService::getNextQuotationNumberPreview()
{
    QueryBuilder query = BusinessGateway::from(QStringLiteral("business_profiles"));
    query.select(QStringLiteral("quotation_prefix,quotation_current_number,quotation_start_number")).maybeSingle();
    const QJsonValue row = co_await query.data();
    const std::optional<QJsonObject> profile = row.isObject() ? std::optional<QJsonObject>(row.toObject()) : std::nullopt;
    co_return _previewFromProfile(profile);
}

QCoro::Task<bool> QuotationService::isQuotationNumberAvailable(QString number)
{
    QueryBuilder query = BusinessGateway::from(quotationsKind.table);
    query.select(QStringLiteral("id")).eq(QStringLiteral("quotation_number"), number.trimmed()).maybeSingle();
    const QJsonValue row = co_await query.data();
    // True only describes the moment of the query. Another quotation can take the number before
    // the create, which is why createQuotation still translates a duplicate failure.
    co_return row.isNull() || row.isUndefined();
}

std::optional<QString> QuotationService::_duplicateNumberMessage(const QString &failureText, const QString &number)
{
    const QString lower = failureText.toLower();
    // Besides the index name, the general words "unique" and "duplicate" count, in upper or lower
    // case. Text that holds none of the three gives no message, and the caller keeps the original
    // failure.
    if (lower.contains(QLatin1String("ux_quotations_business_number")) || lower.contains(QLatin1String("unique"))
        || lower.contains(QLatin1String("duplicate")))
        return QStringLiteral("Quotation number \"%1\" already exists. Please use a different number.").arg(number);
    return std::nullopt;
}

QCoro::Task<QJsonObject> QuotationService::createQuotation(Quotation quotation, QList<QuotationLine> lines,
                                                           std::optional<QString> manualQuotationNumber)
{
    const QString manual = manualQuotationNumber ? manualQuotationNumber->trimmed() : QString();
    QJsonObject number;
    // Without a manual number the parameter is still sent, as an explicit null.
    number.insert(QStringLiteral("p_manual_number"), manual.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(manual));
    QJsonObject answer;
    std::exception_ptr failure;
    try {
        auto pending = SalesDocTable::create(quotationsKind, quotation.toMap(), linesParam(lines), number);
        answer = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only a number the user typed can be answered with "use a different number". With
        // automatic numbering, or for another kind of failure, the original exception goes on
        // unchanged.
        if (!manual.isEmpty()) {
            if (const auto message = _duplicateNumberMessage(ErrorText::of(failure), manual))
                throw AppException(*message);
        }
        std::rethrow_exception(failure);
    }
    QJsonObject result;
    // Just these two keys are passed on. One that the answer lacks is left out of the result too,
    // since inserting an undefined value adds nothing.
    result.insert(QStringLiteral("quotation_id"), answer.value(QStringLiteral("quotation_id")));
    result.insert(QStringLiteral("quotation_number"), answer.value(QStringLiteral("quotation_number")));
    co_return result;
}

QCoro::Task<void> QuotationService::updateQuotation(Quotation quotation, QList<QuotationLine> lines, qint64 quotationId)
{
    auto pending = SalesDocTable::update(quotationsKind, quotationId, quotation.toMap(), linesParam(lines));
    co_await std::move(pending);
}

QCoro::Task<void> QuotationService::deleteQuotation(qint64 quotationId)
{
    co_await SalesDocTable::remove(quotationsKind, quotationId);
}

QCoro::Task<void> QuotationService::updateStatus(qint64 quotationId, QString status)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_quotation_id"), quotationId);
    params.insert(QStringLiteral("p_status"), status);
    co_await BusinessGateway::rpc(QStringLiteral("set_quotation_status"), params);
}

QCoro::Task<std::optional<QString>> QuotationService::moveStatus(qint64 quotationId, QString status)
{
    // None means the status was changed. Callers should test for presence and not for text, as a
    // refusal is present even when its message is empty.
    std::optional<QString> refusal;
    try {
        co_await updateStatus(quotationId, status);
    } catch (const BackendError &error) {
        // The backend's refusal of a status that moved on: a conflict, not a fault.
        if (error.status() != 409)
            throw;
        refusal = error.message();
    }
    co_return refusal;
}

QCoro::Task<bool> QuotationService::markSentIfDraft(qint64 quotationId)
{
    // Handles the conflict as moveStatus does, but answers only whether the change happened and
    // drops the backend's words.
    bool marked = true;
    try {
        co_await updateStatus(quotationId, QuotationStatus::sent);
    } catch (const BackendError &error) {
        // The backend's refusal of a status that moved on: a conflict, not a fault.
        if (error.status() != 409)
            throw;
        marked = false;
    }
    co_return marked;
}

QCoro::Task<void> QuotationService::markConverted(qint64 invoiceId, qint64 quotationId)
{
    // The two ids change places between this signature and linkInvoice. Both are qint64, so the
    // compiler would not notice a swap.
    co_await SalesDocTable::linkInvoice(quotationsKind, quotationId, invoiceId);
}

QCoro::Task<QJsonObject> QuotationService::duplicateQuotation(qint64 quotationId)
{
    // The result is dropped; the call stands here so that a missing active business stops the copy
    // before anything is read.
    BusinessGateway::businessId();
    const std::optional<QuotationBundle> bundle = co_await getQuotationBundle(quotationId);
    if (!bundle)
        throw AppException(QStringLiteral("Quotation not found"));
    QuotationChanges changes;
    changes.status = QuotationStatus::draft;
    // Cleared so that the copy is not tied to the invoice made from its source.
    changes.convertedInvoiceId = std::optional<qint64>();
    changes.quotationDate = IstTime::nowUtcIso();
    changes.createdAt = QString();
    changes.updatedAt = QString();
    changes.id = std::optional<qint64>();
    const Quotation copy = bundle->quotation.copyWith(changes);
    QList<QuotationLine> lines;
    for (QuotationLine line : bundle->lines) {
        // The line must not name the source quotation as its parent once it belongs to the copy.
        line.quotationId.reset();
        lines.append(line);
    }
    // No manual number is passed, so the copy is numbered automatically.
    const QJsonObject answer = co_await createQuotation(copy, lines);
    co_return answer;
}
