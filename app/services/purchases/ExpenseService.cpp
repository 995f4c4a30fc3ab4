/*
 * Reads, creates and deletes expenses through BusinessGateway, and works out what an expense costs
 * from the typed figures. Reads query the expenses table and turn each row into an Expense, while
 * each write is one database call with named parameters. ExpensePreview::of touches no database:
 * it derives base, tax, amount paid and profit-and-loss cost from its arguments alone. The methods
 * share no state, so none has to be called before another.
 */
#include "ExpenseService.h"

#include "services/core/BusinessGateway.h"
#include "services/core/SaveAttempt.h"
#include "utils/TaxSplit.h"

#include <QJsonArray>

namespace {

// Builds a fresh query on each call, so getExpenses can call it a second time without reusing a
// query already sent.
QCoro::Task<QJsonValue> readExpenses(std::optional<QString> sourceAccount)
{
    QueryBuilder query = BusinessGateway::from(QStringLiteral("expenses"), WithoutBusiness::NilBusiness);
    query.select(QStringLiteral("*"));
    if (sourceAccount)
        query.eq(QStringLiteral("source_account"), *sourceAccount);
    query.order(QStringLiteral("created_at"), false).limit(ExpenseService::listLimit);
    co_return co_await query.data();
}

} // namespace

QCoro::Task<QList<Expense>> ExpenseService::getExpenses(std::optional<QString> sourceAccount)
{
    QJsonValue reply;
    bool read = false;
    // C++ forbids co_await inside a catch handler, so the handler only swallows the first error
    // and the flag triggers the second read after it. That read stands outside the try, so its
    // exception reaches the caller.
    try {
        reply = co_await readExpenses(sourceAccount);
        read = true;
    } catch (...) {
    }
    if (!read)
        reply = co_await readExpenses(sourceAccount);
    QList<Expense> expenses;
    for (const QJsonValue &row : JsonReply::to<QJsonArray>(reply))
        expenses.append(Expense::fromMap(JsonReply::to<QJsonObject>(row)));
    co_return expenses;
}

QJsonObject ExpenseService::createParams(const QString &category, double amount, const QString &sourceAccount,
                                         const QString &note, const QString &expenseType, const QString &amountType,
                                         double taxRate, bool claimItc)
{
    return QJsonObject{
        {QStringLiteral("p_category"), category},         {QStringLiteral("p_amount"), amount},
        {QStringLiteral("p_source_account"), sourceAccount}, {QStringLiteral("p_note"), note},
        {QStringLiteral("p_expense_type"), expenseType},  {QStringLiteral("p_amount_type"), amountType},
        {QStringLiteral("p_tax_rate"), taxRate},          {QStringLiteral("p_claim_itc"), claimItc},
    };
}

QCoro::Task<void> ExpenseService::createExpense(QString category, double amount, QString sourceAccount, QString note,
                                                QString expenseType, QString amountType, double taxRate, bool claimItc,
                                                QString attemptId)
{
    QJsonObject params = createParams(category, amount, sourceAccount, note, expenseType, amountType, taxRate, claimItc);
    // Without an attempt id the key is left out altogether rather than sent empty.
    if (!attemptId.isEmpty())
        params.insert(QStringLiteral("p_request_id"), attemptId);
    // Named before it is awaited: GCC 12 destroys the temporaries of an await twice.
    QCoro::Task<QJsonValue> create = BusinessGateway::rpcWithFallback(QStringLiteral("create_expense"), params);
    co_await std::move(create);
}

QCoro::Task<void> ExpenseService::deleteExpense(qint64 expenseId)
{
    // Sent again by the network layer after a broken connection, it answers as the first send.
    const QJsonObject params{{QStringLiteral("p_expense_id"), double(expenseId)},
                             {QStringLiteral("p_request_id"), SaveAttempt::newId()}};
    co_await BusinessGateway::rpcWithFallback(QStringLiteral("delete_expense"), params);
}

QString ExpenseService::accountLabel(const QString &account)
{
    return account == QLatin1String("bank") ? QStringLiteral("Bank") : QStringLiteral("Cash");
}

QString ExpenseService::typeLabel(const QString &type)
{
    return type == ExpenseType::gst ? QStringLiteral("GST Expense") : QStringLiteral("Non-GST Expense");
}

ExpensePreview ExpensePreview::of(const QString &expenseType, const QString &amountType, double amount, double rate,
                                  bool claimItc)
{
    ExpensePreview preview;
    // For another expense type, or an amount or rate that is zero or below, no tax is split off:
    // gst stays 0 and the amount fills the other three figures.
    if (expenseType == ExpenseType::gst && amount > 0 && rate > 0) {
        // The tax is rounded once to the paisa and the rest made up of it, as create_expense
        // stores it: 5% on 100.10 is 5.01 (5.005 is just below that in a double).
        if (amountType == ExpenseAmountType::inclusive) {
            // The amount already holds the tax: 118 at 18% gives 118 - 118 / 1.18 = 18 of tax and
            // a base of 100.
            preview.gst = TaxSplit::toPaisa(amount - amount / (rate / 100 + 1));
            preview.totalPaid = amount;
            preview.base = TaxSplit::toPaisa(amount - preview.gst);
        } else {
            // The tax comes on top: 200 at 18% gives 36 of tax and 236 paid.
            preview.base = amount;
            preview.gst = TaxSplit::toPaisa(rate * preview.base / 100);
            preview.totalPaid = TaxSplit::toPaisa(preview.base + preview.gst);
        }
        // Tax claimed back is no cost: for 200 plus 36, profit and loss takes 200 with the claim
        // and 236 without.
        preview.profitAndLoss = claimItc ? preview.base : preview.totalPaid;
    } else {
        preview.base = amount;
        preview.totalPaid = amount;
        preview.profitAndLoss = amount;
    }
    return preview;
}
