/*
 * Reads account balances and ledger entries and sends ledger changes to backend functions. Most
 * reads hand readTwice a function that builds their query, so that a failed read can be built and
 * sent a second time. Writes go out once from here, as named parameters to a backend function,
 * except the note update, which reads the entry's flag and then writes the table row directly. The
 * reads that take an account type, and the transfer, check it before anything is sent. Nothing is
 * cached, so a caller that needs fresh balances after a write must read them again.
 */
#include "AccountsLedgerService.h"

#include "services/core/BusinessGateway.h"
#include "services/core/ReplyRecords.h"
#include "services/core/SaveAttempt.h"
#include "utils/AppException.h"
#include "utils/IstTime.h"

#include <QHash>
#include <QJsonArray>
#include <functional>

namespace {

const QString balancesTable = QStringLiteral("account_balances");
const QString entriesTable = QStringLiteral("account_ledger_entries");

// Called at the start of a coroutine, so the exception reaches the caller when the task is
// awaited, and no query has been sent by then.
void requireType(const QString &type)
{
    if (!AccountType::isValid(type))
        throw AppException(AccountsLedgerService::invalidAccountType);
}

// Sends the query `build` makes; on any failure builds and sends it once more. (Each query is a
// named local: a temporary inside an await is miscompiled.)
QCoro::Task<QJsonValue> readTwice(std::function<QueryBuilder()> build)
{
    // C++ does not allow co_await inside a catch block, so the first attempt only records whether
    // it succeeded and the second runs after the handler. The first error is dropped; if the
    // second attempt fails as well, its error is the one the caller gets. Only reads should go
    // through here, because whatever is built may be sent twice.
    QJsonValue value;
    bool read = false;
    try {
        const QueryBuilder first = build();
        value = co_await first.data();
        read = true;
    } catch (...) {
    }
    if (read)
        co_return value;
    // The builder function is called again, so the second attempt has a query of its own and
    // shares nothing with the failed one.
    const QueryBuilder second = build();
    co_return co_await second.data();
}

QueryBuilder from(const QString &table)
{
    // The last argument is what lets a read go out without a business filter when no business is
    // active.
    return BusinessGateway::from(table, WithoutBusiness::Unfiltered);
}

QCoro::Task<bool> hasOpeningTax(QString referenceType, QStringList accounts)
{
    // Captures by value: the function may be called again after the coroutine has been suspended,
    // so it must own its texts.
    const std::function<QueryBuilder()> build = [referenceType, accounts] {
        QueryBuilder query = from(entriesTable);
        query.select(QStringLiteral("id")).eq(QStringLiteral("reference_type"), referenceType);
        // One matching row in any of the accounts settles the question, so no more than one is
        // fetched.
        query.in(QStringLiteral("account_type"), accounts).limit(1);
        return query;
    };
    const QJsonValue rows = co_await readTwice(build);
    co_return !JsonReply::to<QJsonArray>(rows).isEmpty();
}

// The account's opening balance entry, its `columns` only.
std::function<QueryBuilder()> openingBalanceQuery(const QString &accountType, const QString &columns)
{
    // The arguments arrive as references but are captured as copies, since the returned function
    // is called after this one has ended.
    return [accountType, columns] {
        QueryBuilder query = from(entriesTable);
        query.select(columns).eq(QStringLiteral("account_type"), accountType);
        // No matching row is an ordinary result here: maybeSingle answers null for it, which both
        // callers test for.
        query.eq(QStringLiteral("reference_type"), LedgerReferenceType::openingBalance).maybeSingle();
        return query;
    };
}

} // namespace

QCoro::Task<QList<AccountBalance>> AccountsLedgerService::getAllBalances()
{
    const std::function<QueryBuilder()> build = [] {
        QueryBuilder query = from(balancesTable);
        query.select(QStringLiteral("*"));
        return query;
    };
    const QJsonValue reply = co_await readTwice(build);
    QHash<QString, AccountBalance> byType;
    for (const QJsonValue &row : JsonReply::to<QJsonArray>(reply)) {
        // Rows of an unknown account type are dropped. Should a type come back twice, the later
        // row replaces the earlier one.
        const AccountBalance balance = AccountBalance::fromMap(JsonReply::to<QJsonObject>(row));
        if (AccountType::isValid(balance.accountType))
            byType.insert(balance.accountType, balance);
    }
    QList<AccountBalance> balances;
    // The order and the length of the result come from AccountType::all(), not from the reply. If
    // only cash and bank have rows, the other types are still listed, each with a balance of 0.
    for (const QString &type : AccountType::all())
        balances.append(byType.value(type, AccountBalance{type, 0}));
    co_return balances;
}

QCoro::Task<AccountBalance> AccountsLedgerService::getBalanceByAccountType(QString accountType)
{
    requireType(accountType);
    const std::function<QueryBuilder()> build = [accountType] {
        QueryBuilder query = from(balancesTable);
        query.select(QStringLiteral("*")).eq(QStringLiteral("account_type"), accountType).maybeSingle();
        return query;
    };
    const QJsonValue row = co_await readTwice(build);
    // An account without a balance row reads as zero, not as an error. A failed read is different:
    // it throws from readTwice.
    if (row.isNull() || row.isUndefined())
        co_return AccountBalance{accountType, 0};
    co_return AccountBalance::fromMap(JsonReply::to<QJsonObject>(row));
}

QCoro::Task<QList<AccountLedgerEntry>> AccountsLedgerService::getLedgerEntries(QString accountType,
                                                                              std::optional<QDateTime> startDate,
                                                                              std::optional<QDateTime> endDate,
                                                                              std::optional<QDateTime> endBefore)
{
    requireType(accountType);
    // A failed bounded read is retried with the same bounds: entries of another period must
    // never stand in for the period asked.
    const std::function<QueryBuilder()> build = [accountType, startDate, endDate, endBefore] {
        // A bound that was not given adds no filter, and those given all apply together. For the
        // whole of 1 May, pass its midnight as startDate and the midnight of 2 May as endBefore:
        // an entry made at 23:59:59.5 is kept, while one made exactly at the second midnight
        // belongs to the next day.
        QueryBuilder query = from(entriesTable);
        query.select(QStringLiteral("*")).eq(QStringLiteral("account_type"), accountType);
        if (startDate)
            query.gte(QStringLiteral("created_at"), IstTime::toUtcIso(*startDate));
        if (endDate)
            query.lte(QStringLiteral("created_at"), IstTime::toUtcIso(*endDate));
        if (endBefore)
            query.lt(QStringLiteral("created_at"), IstTime::toUtcIso(*endBefore));
        // The descending order decides which entries survive the limit: of 400 matching entries
        // the 365 with the highest ids are returned and the 35 oldest ids are left out. Ascending
        // order would keep the wrong end.
        query.order(QStringLiteral("id"), false).limit(entryLimit);
        return query;
    };
    const QJsonValue reply = co_await readTwice(build);
    co_return recordsOf<AccountLedgerEntry>(reply);
}

QCoro::Task<bool> AccountsLedgerService::hasOpeningBalanceEntry(QString accountType)
{
    requireType(accountType);
    // Only the presence of the entry matters, so its id is enough; getOpeningBalanceEntry uses the
    // same query with all columns.
    const std::function<QueryBuilder()> build = openingBalanceQuery(accountType, QStringLiteral("id"));
    const QJsonValue row = co_await readTwice(build);
    co_return !(row.isNull() || row.isUndefined());
}

QCoro::Task<std::optional<AccountLedgerEntry>> AccountsLedgerService::getOpeningBalanceEntry(QString accountType)
{
    requireType(accountType);
    const std::function<QueryBuilder()> build = openingBalanceQuery(accountType, QStringLiteral("*"));
    const QJsonValue row = co_await readTwice(build);
    // Tested before the conversion, so that a missing entry gives nullopt and not an entry made of
    // default values.
    if (row.isNull() || row.isUndefined())
        co_return std::nullopt;
    co_return AccountLedgerEntry::fromMap(JsonReply::to<QJsonObject>(row));
}

QCoro::Task<bool> AccountsLedgerService::hasOpeningInputTaxCreditEntry()
{
    // The answer is true as soon as one of these three accounts has an opening entry. The VAT
    // credit account is not among them.
    const QStringList accounts{QStringLiteral("input_cgst_credit"), QStringLiteral("input_sgst_credit"),
                               QStringLiteral("input_igst_credit")};
    co_return co_await hasOpeningTax(LedgerReferenceType::openingTaxCredit, accounts);
}

QCoro::Task<bool> AccountsLedgerService::hasOpeningOutputTaxLiabilityEntry()
{
    // The payable counterpart of the credit accounts above, told apart by its own reference type
    // as well.
    const QStringList accounts{QStringLiteral("output_cgst_payable"), QStringLiteral("output_sgst_payable"),
                               QStringLiteral("output_igst_payable")};
    co_return co_await hasOpeningTax(LedgerReferenceType::openingOutputTax, accounts);
}

QCoro::Task<void> AccountsLedgerService::setOpeningBalance(QString accountType, double amount)
{
    // Neither the type nor the amount is checked here, so a wrong one is for the backend to
    // refuse.
    const QJsonObject params{{QStringLiteral("p_account_type"), accountType}, {QStringLiteral("p_amount"), amount}};
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("set_opening_balance"), params);
}

QCoro::Task<void> AccountsLedgerService::setOpeningInputTaxCredit(double cgst, double sgst, double igst)
{
    // The three amounts travel in one call, so they are set together and not account by account.
    const QJsonObject params{{QStringLiteral("p_cgst"), cgst}, {QStringLiteral("p_sgst"), sgst},
                             {QStringLiteral("p_igst"), igst}};
    co_await BusinessGateway::rpc(QStringLiteral("set_opening_input_tax_credit"), params, WithoutBusiness::Unfiltered);
}

QCoro::Task<void> AccountsLedgerService::setOpeningOutputTaxLiability(double cgst, double sgst, double igst)
{
    const QJsonObject params{{QStringLiteral("p_cgst"), cgst}, {QStringLiteral("p_sgst"), sgst},
                             {QStringLiteral("p_igst"), igst}};
    co_await BusinessGateway::rpc(QStringLiteral("set_opening_output_tax_liability"), params,
                                  WithoutBusiness::Unfiltered);
}

QCoro::Task<void> AccountsLedgerService::createManualEntry(QString accountType, QString direction, double amount,
                                                           QString note)
{
    // The request id is made inside the call, so a caller that calls again after a failure sends a
    // new id, and the backend sees a separate request.
    const QJsonObject params{{QStringLiteral("p_account_type"), accountType},
                             {QStringLiteral("p_direction"), direction},
                             {QStringLiteral("p_amount"), amount},
                             {QStringLiteral("p_note"), note},
                             {QStringLiteral("p_request_id"), SaveAttempt::newId()}};
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("create_account_manual_entry"), params);
}

QCoro::Task<void> AccountsLedgerService::deleteManualEntry(qint64 entryId)
{
    // Sent again by the network layer after a broken connection, it answers as the first send.
    const QJsonObject params{{QStringLiteral("p_entry_id"), double(entryId)},
                             {QStringLiteral("p_request_id"), SaveAttempt::newId()}};
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("delete_account_manual_entry"), params);
}

QCoro::Task<void> AccountsLedgerService::transferBetweenAccounts(QString fromAccount, QString toAccount, double amount,
                                                                 QString note)
{
    // Both types are checked before they are compared, so the same unknown type given twice is
    // reported as an invalid type, not as equal accounts.
    requireType(fromAccount);
    requireType(toAccount);
    if (fromAccount == toAccount)
        throw AppException(sameAccounts);
    const QJsonObject params{{QStringLiteral("p_from_account"), fromAccount},
                             {QStringLiteral("p_to_account"), toAccount},
                             {QStringLiteral("p_amount"), amount},
                             {QStringLiteral("p_note"), note},
                             {QStringLiteral("p_request_id"), SaveAttempt::newId()}};
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("transfer_between_accounts"), params);
}

QCoro::Task<void> AccountsLedgerService::updateEntryNote(qint64 entryId, QString note)
{
    // This check comes before the write so that a locked note is refused without trying to change
    // it. The flag can still change between the two calls, which is why the reply to the write is
    // checked as well.
    QueryBuilder read = from(entriesTable);
    read.select(QStringLiteral("can_edit_note")).eq(QStringLiteral("id"), entryId).single();
    const QJsonValue stored = co_await read.data();
    const QJsonObject row = JsonReply::to<QJsonObject>(stored);
    const QJsonValue flag = row.value(QStringLiteral("can_edit_note"));
    // The flag may come as a boolean or as a number, and only false or 0 locks the note here. A
    // missing or null flag passes, and the write below then decides.
    if ((flag.isBool() && !flag.toBool()) || (flag.isDouble() && flag.toDouble() == 0))
        throw AppException(noteLocked);
    // A note of blanks alone is stored as an empty text, not as null.
    const QJsonObject values{{QStringLiteral("note"), note.trimmed()}};
    QueryBuilder write = BusinessGateway::update(entriesTable, values, WithoutBusiness::Unfiltered);
    // The row rules leave an entry whose note is locked untouched; ask for what was written so
    // that such a refusal is reported rather than taken for success.
    write.eq(QStringLiteral("id"), entryId).select(QStringLiteral("id"));
    const QJsonValue written = co_await write.data();
    // An empty list means that no row was changed. Without this test the caller would take the
    // note for saved.
    if (JsonReply::to<QJsonArray>(written).isEmpty())
        throw AppException(noteLocked);
}

QString AccountsLedgerService::accountTitle(const QString &accountType)
{
    // Built on the first call and shared by later ones. A new account type needs a title here, or
    // its raw name is shown.
    static const QHash<QString, QString> titles{
        {QStringLiteral("cash"), QStringLiteral("Cash in Hand")},
        {QStringLiteral("bank"), QStringLiteral("Bank Balance")},
        {QStringLiteral("liability"), QStringLiteral("Liability")},
        {QStringLiteral("receivable"), QStringLiteral("Receivable")},
        {QStringLiteral("input_cgst_credit"), QStringLiteral("Input CGST Credit")},
        {QStringLiteral("input_sgst_credit"), QStringLiteral("Input SGST Credit")},
        {QStringLiteral("input_igst_credit"), QStringLiteral("Input IGST Credit")},
        {QStringLiteral("input_vat_credit"), QStringLiteral("Input VAT Credit")},
        {QStringLiteral("output_cgst_payable"), QStringLiteral("Output CGST Payable")},
        {QStringLiteral("output_sgst_payable"), QStringLiteral("Output SGST Payable")},
        {QStringLiteral("output_igst_payable"), QStringLiteral("Output IGST Payable")},
        {QStringLiteral("output_vat_payable"), QStringLiteral("Output VAT Payable")},
    };
    // The second argument is the fallback, so an unknown type such as "other" comes back as
    // "other".
    return titles.value(accountType, accountType);
}

bool AccountsLedgerService::_isMissingBusinessScopedRpc(const BackendError &error)
{
    return BusinessGateway::isMissingFunction(error);
}
