#pragma once

#include "../business/BusinessWorld.h"
#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

// The invoice functions and tables as the application reaches them: the REST interface with the
// user's own token and the active business as "p_business_id".
class InvoicesClient {
public:
    InvoicesClient(QString userId, QString businessId);

    TestReply rpc(const QString &function, QJsonObject params) const;
    TestReply get(const QString &pathAndQuery) const;
    // The rows of a read that must succeed.
    QJsonArray rows(const QString &pathAndQuery) const;

    TestReply create(const QJsonObject &invoice, const QJsonArray &lines) const;
    // create_invoice that must succeed; its answer.
    QJsonObject createOk(const QJsonObject &invoice, const QJsonArray &lines) const;
    TestReply update(qint64 invoiceId, const QJsonObject &invoice, const QJsonArray &lines) const;
    TestReply remove(qint64 invoiceId) const;
    TestReply pay(qint64 invoiceId, const QJsonValue &amount, const QString &mode = "cash",
                  const QString &note = {}) const;

    // add_item_with_stock with `stock` units at `cost`; further batches through adjustments.
    qint64 addItem(const QString &name, double stock, double cost, double price = 0) const;
    void addBatch(qint64 itemId, double quantity, double cost) const;

    const QString &businessId() const { return m_business; }
    const QString &userId() const { return m_user; }

private:
    QString m_user;
    QString m_business;
};

// "p_invoice" as the editor sends it; `fields` overrides any key.
QJsonObject invoiceHeader(double grandTotal, const QJsonObject &fields = {});

// "p_invoice" with the figures of `lines` worked out here: each line total to the paisa, the
// tax of each group (category and rate) rounded once, the subtotal the rest; `fields`
// overrides any key.
QJsonObject invoiceHeaderFor(const QJsonArray &lines, const QJsonObject &fields = {});

// An amount to the paisa, halves away from zero.
double toPaisa(double amount);

// One "p_lines" entry: an untaxed line of `quantity` at `price`, total price × quantity;
// `fields` overrides any key.
QJsonObject invoiceLine(std::optional<qint64> itemId, double quantity, double price, const QJsonObject &fields = {});

// A GST line at `rate` percent, split as CGST/SGST (same state) or IGST, exclusive of tax.
QJsonObject gstLine(std::optional<qint64> itemId, double quantity, double price, double rate, bool sameState);

QString errorMessage(const TestReply &reply);

// What stock, money and tax look like in a business, read with full rights: compared before and
// after to prove that something changed nothing, or was undone exactly.
struct BusinessBooks {
    QMap<QString, QString> balances;     // account type -> balance as stored (exact text)
    QMap<qint64, QString> batches;       // batch id -> remaining quantity
    QMap<qint64, QString> stock;         // item id -> items.stock
    qint64 invoices = 0, lines = 0, payments = 0, entries = 0;
    QString gstCounter, nonGstCounter;

    static BusinessBooks read(const QString &businessId);
    bool operator==(const BusinessBooks &other) const = default;
};
std::ostream &operator<<(std::ostream &out, const BusinessBooks &books);

// Every account's balance equals the sum of its entries, and every entry's running balance is
// the sum of the account's entries up to it in id order. Answers what differs ("" when none).
QString ledgerInconsistency(const QString &businessId);
