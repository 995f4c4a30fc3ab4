/*
 * Reads loans and their movements from two tables and sends the four kinds of loan change to
 * backend functions. Rows become typed records on the way in, and changes leave as named
 * parameters with a request id. The write methods return nothing but success or an exception, so a
 * caller has to read the loan and its transactions again to see the new state. Unlike the reads of
 * the accounts ledger, a read here is sent once and its failure goes straight to the caller.
 */
#include "UdharService.h"

#include "services/core/BusinessGateway.h"
#include "services/core/ReplyRecords.h"
#include "services/core/SaveAttempt.h"

#include <QJsonArray>

namespace {

QueryBuilder from(const QString &table)
{
    // Shared by the three reads, so they treat a missing active business alike.
    return BusinessGateway::from(table, WithoutBusiness::Unfiltered);
}

} // namespace

QCoro::Task<QList<UdharEntry>> UdharService::getAllEntries()
{
    QueryBuilder query = from(QStringLiteral("udhar_entries"));
    query.select(QStringLiteral("*")).order(QStringLiteral("created_at"), false);
    const QJsonValue reply = co_await query.data();
    co_return recordsOf<UdharEntry>(reply);
}

QCoro::Task<QList<UdharTransaction>> UdharService::getTransactions(qint64 loanId)
{
    QueryBuilder query = from(QStringLiteral("udhar_transactions"));
    // The filter is the loan's id, not the movement's own. A loan without movements gives an empty
    // list, and so does an unknown loan id.
    query.select(QStringLiteral("*")).eq(QStringLiteral("udhar_entry_id"), loanId);
    query.order(QStringLiteral("created_at"), false);
    const QJsonValue reply = co_await query.data();
    co_return recordsOf<UdharTransaction>(reply);
}

QCoro::Task<std::optional<UdharEntry>> UdharService::getEntryById(qint64 loanId)
{
    QueryBuilder query = from(QStringLiteral("udhar_entries"));
    // With maybeSingle an unknown id answers null instead of failing, so nullopt means not found
    // while an exception means the read itself failed.
    query.select(QStringLiteral("*")).eq(QStringLiteral("id"), loanId).maybeSingle();
    const QJsonValue row = co_await query.data();
    if (row.isNull() || row.isUndefined())
        co_return std::nullopt;
    co_return UdharEntry::fromMap(JsonReply::to<QJsonObject>(row));
}

QCoro::Task<void> UdharService::giveUdhar(QString personName, double amount, QString sourceAccount, QString note)
{
    // There is no loan id to send: the person's name, the amount and the account describe the new
    // loan. Amount and account go out as given, so a zero or negative amount is for the backend to
    // refuse.
    const QJsonObject params{{QStringLiteral("p_person_name"), personName.trimmed()},
                             {QStringLiteral("p_amount"), amount},
                             {QStringLiteral("p_source_account"), sourceAccount},
                             {QStringLiteral("p_note"), note.trimmed()},
                             {QStringLiteral("p_request_id"), SaveAttempt::newId()}};
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("give_udhar"), params);
}

QCoro::Task<void> UdharService::takeUdhar(QString personName, double amount, QString receivedIn, QString note)
{
    // Differs from giveUdhar in the account's parameter name: here it is where the money arrives,
    // there where it comes from. The names must match the backend function's parameters.
    const QJsonObject params{{QStringLiteral("p_person_name"), personName.trimmed()},
                             {QStringLiteral("p_amount"), amount},
                             {QStringLiteral("p_received_in"), receivedIn},
                             {QStringLiteral("p_note"), note.trimmed()},
                             {QStringLiteral("p_request_id"), SaveAttempt::newId()}};
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("take_udhar"), params);
}

QCoro::Task<void> UdharService::repayUdhar(qint64 loanId, double amount, QString paidFrom, QString note)
{
    // The id is sent as a double because JSON has a single number type; whole numbers stay exact
    // up to 2^53. The amount is not compared with what is still owed.
    const QJsonObject params{{QStringLiteral("p_udhar_entry_id"), double(loanId)},
                             {QStringLiteral("p_amount"), amount},
                             {QStringLiteral("p_paid_from"), paidFrom},
                             {QStringLiteral("p_note"), note.trimmed()},
                             {QStringLiteral("p_request_id"), SaveAttempt::newId()}};
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("repay_udhar"), params);
}

QCoro::Task<void> UdharService::receivePayment(qint64 loanId, double amount, QString receivedIn, QString note)
{
    // The request id is new for each call, so pressing save twice makes two requests with
    // different ids, not one repeated.
    const QJsonObject params{{QStringLiteral("p_udhar_entry_id"), double(loanId)},
                             {QStringLiteral("p_amount"), amount},
                             {QStringLiteral("p_received_in"), receivedIn},
                             {QStringLiteral("p_note"), note.trimmed()},
                             {QStringLiteral("p_request_id"), SaveAttempt::newId()}};
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("receive_udhar_payment"), params);
}
