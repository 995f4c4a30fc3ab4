/*
 * Turns each ledger and credit-book operation into one call of a server function with named
 * parameters, and hands back the raw reply so that a test can check a refusal as well as a
 * success. Editing an entry goes another way, as a PATCH on the table itself, and ledgerLines
 * reads the result with full rights, past the user whose client made the calls. No amounts or
 * names are checked on this side: whatever a test passes is sent, and the answer is the server's.
 */
#include "LedgerClient.h"

#include "TestBackend.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

// The amount is a JSON value and not a double so that a test can also send text such as "NaN" or
// "Infinity", which JSON has no numbers for.
TestReply LedgerClient::setOpening(const QString &account, const QJsonValue &amount) const
{
    return rpc("set_opening_balance", {{"p_account_type", account}, {"p_amount", amount}});
}

TestReply LedgerClient::setOpeningInputTax(const QJsonValue &cgst, const QJsonValue &sgst, const QJsonValue &igst) const
{
    return rpc("set_opening_input_tax_credit", {{"p_cgst", cgst}, {"p_sgst", sgst}, {"p_igst", igst}});
}

TestReply LedgerClient::setOpeningOutputTax(const QJsonValue &cgst, const QJsonValue &sgst, const QJsonValue &igst) const
{
    return rpc("set_opening_output_tax_liability", {{"p_cgst", cgst}, {"p_sgst", sgst}, {"p_igst", igst}});
}

TestReply LedgerClient::manual(const QString &account, const QString &direction, const QJsonValue &amount,
                               const QString &note) const
{
    return rpc("create_account_manual_entry",
               {{"p_account_type", account}, {"p_direction", direction}, {"p_amount", amount}, {"p_note", note}});
}

// EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value. A
// refused entry therefore marks the test as failed but lets it go on, with id 0 if the reply holds
// none.
qint64 LedgerClient::manualOk(const QString &account, const QString &direction, double amount, const QString &note) const
{
    const TestReply reply = manual(account, direction, amount, note);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object().value("entry_id").toInteger();
}

TestReply LedgerClient::deleteManual(qint64 entryId) const
{
    return rpc("delete_account_manual_entry", {{"p_entry_id", entryId}});
}

TestReply LedgerClient::transfer(const QString &from, const QString &to, const QJsonValue &amount,
                                 const QString &note) const
{
    return rpc("transfer_between_accounts",
               {{"p_from_account", from}, {"p_to_account", to}, {"p_amount", amount}, {"p_note", note}});
}

// The account has a different parameter name in each kind of call: p_source_account here,
// p_received_in for a loan taken or a receipt, p_paid_from for a repayment.
TestReply LedgerClient::give(const QString &person, const QJsonValue &amount, const QString &account,
                             const QString &note) const
{
    return rpc("give_udhar",
               {{"p_person_name", person}, {"p_amount", amount}, {"p_source_account", account}, {"p_note", note}});
}

TestReply LedgerClient::take(const QString &person, const QJsonValue &amount, const QString &account,
                             const QString &note) const
{
    return rpc("take_udhar",
               {{"p_person_name", person}, {"p_amount", amount}, {"p_received_in", account}, {"p_note", note}});
}

TestReply LedgerClient::repay(qint64 loanId, const QJsonValue &amount, const QString &account, const QString &note) const
{
    return rpc("repay_udhar",
               {{"p_udhar_entry_id", loanId}, {"p_amount", amount}, {"p_paid_from", account}, {"p_note", note}});
}

TestReply LedgerClient::receive(qint64 loanId, const QJsonValue &amount, const QString &account,
                                const QString &note) const
{
    return rpc("receive_udhar_payment",
               {{"p_udhar_entry_id", loanId}, {"p_amount", amount}, {"p_received_in", account}, {"p_note", note}});
}

// Builds its own request with the user's token, as no server function stands in between: the
// table's own rules decide which rows and columns may change.
TestReply LedgerClient::patchEntry(qint64 entryId, const QJsonObject &columns) const
{
    TestHttp http(TestBackend::tokenFor(userId()));
    // With this preference the answer is the array of changed rows. An empty array then tells that
    // no row was changed, which a bare success status would not.
    http.header("Content-Type", "application/json").header("Prefer", "return=representation");
    return http.request("PATCH", QStringLiteral("/rest/v1/account_ledger_entries?id=eq.%1").arg(entryId),
                        QJsonDocument(columns).toJson(QJsonDocument::Compact));
}

QStringList ledgerLines(const QString &businessId, const QString &account)
{
    auto db = TestBackend::admin();
    // The FM pattern drops the padding and keeps a digit before the point and two after it, so 0.5
    // reads "0.50". It has room for ten digits before the point; a longer number would come out as
    // # signs. Sorting by id matters, since running balances are kept in that order.
    const PgResult rows = db->exec(
        "SELECT direction || ' ' || to_char(amount, 'FM9999999990.00') || ' -> '"
        "       || to_char(running_balance, 'FM9999999990.00')"
        "  FROM account_ledger_entries WHERE business_id = $1 AND account_type = $2 ORDER BY id",
        {businessId.toUtf8(), account.toUtf8()});
    // An account without entries gives an empty list.
    QStringList lines;
    for (int i = 0; i < rows.rows(); ++i)
        lines << rows.text(i, 0);
    return lines;
}
