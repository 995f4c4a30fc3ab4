/*
 * Prepares two users with the same collecting rights in one business and wraps the collection
 * calls of the backend. A test usually creates an unpaid invoice, assigns it to a member, reads
 * that member's pending breakdown, and passes the receipt ids found there to the call that marks
 * them received. Each wrapper takes the acting user first, so one call can be tried as the owner,
 * the member or somebody else.
 */
#pragma once

#include "../invoices/InvoicesFixture.h"

#include <QJsonArray>
#include <QJsonObject>

// Business A of the invoice fixture with two collecting members ("receive_payment" and
// "view_assigned_collections", as the "Collection Agent" preset gives) and unpaid credit invoices.
class CollectionsFixture : public InvoicesFixture<> {
protected:
    void SetUp() override
    {
        InvoicesFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // lines below would run on an unprepared world.
        if (IsSkipped())
            return;
        // Reused for both users: each newUser call overwrites it, so the join must come before the
        // next newUser.
        QString email;
        collector = BusinessWorld::newUser(&email);
        BusinessWorld::join(w.ownerA, w.businessA, collector, email, {"receive_payment", "view_assigned_collections"});
        collector2 = BusinessWorld::newUser(&email);
        BusinessWorld::join(w.ownerA, w.businessA, collector2, email, {"receive_payment", "view_assigned_collections"});
    }

    // A credit invoice of `total` with nothing paid, for `customer`.
    qint64 unpaidInvoice(double total, const QString &customer = "Ravi Kumar", const QJsonObject &fields = {}) const
    {
        QJsonObject header{{"payment_mode", "credit"}, {"customer_name", customer}};
        // Inserted after the defaults, and insert replaces an existing key, so `fields` can
        // override even payment_mode.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            header.insert(it.key(), it.value());
        return owner->createOk(invoiceHeader(total, header), {invoiceLine(std::nullopt, 1, total)})
            .value("invoice_id").toInteger();
    }

    TestReply assign(const QString &as, const QString &member, qint64 invoiceId, const QString &note = {}) const
    {
        return this->as(as).rpc("assign_invoice_collection",
                                {{"p_member_user_id", member}, {"p_invoice_id", invoiceId}, {"p_note", note}});
    }
    TestReply breakdown(const QString &as, const QString &member) const
    {
        return this->as(as).rpc("get_pending_collection_breakdown", {{"p_member_user_id", member}});
    }
    TestReply markReceived(const QString &as, const QString &member, const QJsonArray &receiptIds,
                           const QString &requestId = {}) const
    {
        QJsonObject params{{"p_member_user_id", member}, {"p_receipt_ids", receiptIds}};
        // Without an id the parameter is left out altogether, not sent as an empty string.
        if (!requestId.isEmpty())
            params.insert("p_request_id", requestId);
        return this->as(as).rpc("mark_collection_received", params);
    }
    // Every receipt id of a breakdown answer, as the review sheet sends them back.
    static QJsonArray receiptIdsOf(const TestReply &breakdownReply)
    {
        // Flattens the rows in their order: receipt_ids [1, 2] and [3] become [1, 2, 3]. A reply
        // that is not an array gives an empty list.
        QJsonArray ids;
        for (const QJsonValue &row : breakdownReply.json().array())
            for (const QJsonValue &id : row.toObject().value("receipt_ids").toArray())
                ids.append(id);
        return ids;
    }

    QString collector, collector2;
};
