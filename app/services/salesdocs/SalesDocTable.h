#pragma once

#include "SalesDocKind.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

class QueryBuilder;

// The requests that OrderService and QuotationService share, on the tables and functions of one
// kind of sales document; every read and write is the active business's. Writes fail with "No
// active business selected" before anything is sent while none is active. The kind must outlive
// the call.
class SalesDocTable {
public:
    // A select of every column of the kind's documents.
    static QueryBuilder documents(const SalesDocKind &kind);
    // The document's lines in line-id order.
    static QCoro::Task<QJsonArray> lines(const SalesDocKind &kind, qint64 documentId);
    // The create function's answer; `extra` goes along with the header and the lines.
    static QCoro::Task<QJsonObject> create(const SalesDocKind &kind, QJsonObject header, QJsonArray lines,
                                           QJsonObject extra = {});
    static QCoro::Task<void> update(const SalesDocKind &kind, qint64 documentId, QJsonObject header, QJsonArray lines);
    static QCoro::Task<void> remove(const SalesDocKind &kind, qint64 documentId);
    // Links the invoice made from the document; the backend refuses another invoice.
    static QCoro::Task<void> linkInvoice(const SalesDocKind &kind, qint64 documentId, qint64 invoiceId);

    // The lines as the functions take them: without the column naming their document.
    static QJsonArray linesParameter(const SalesDocKind &kind, const QList<QJsonObject> &lines);
};
