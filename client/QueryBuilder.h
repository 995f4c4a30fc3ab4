#pragma once

#include "QueryResult.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <qcoro/qcorotask.h>

class BackendClient;

// A request to the REST interface over one table (or one database function), built
// fluently and sent with execute():
//
//   QueryResult r = co_await client.from("items").select("*,purchase_bills(bill_number)")
//                        .eq("business_id", id).ilike("name", "%tea%").order("name")
//                        .range(0, 49).count(QueryBuilder::Count::Exact).execute();
//
// Filter values are sent as the REST interface reads them: texts as they are, booleans as
// true/false, null as null. The builder is a value: copy it to branch off a variant.
class QueryBuilder {
public:
    enum class Count { None, Exact, Planned, Estimated };

    struct OrderOptions {
        bool ascending = true;
        bool nullsFirst = false;       // default: nulls last for ascending, first for descending
        bool nullsSet = false;         // true when nullsFirst was chosen explicitly
        QString referencedTable;       // order the embedded rows of this table instead
    };

    QueryBuilder(BackendClient *client, QString table);

    // Reading. `columns` follows the REST interface ("*", "id,name", "*,items(name)");
    // whitespace outside double quotes is dropped. After insert/update/upsert/delete it asks
    // for the written rows back (return=representation).
    QueryBuilder &select(const QString &columns = QStringLiteral("*"));
    QueryBuilder &count(Count method);
    // HEAD request: only the count, no rows.
    QueryBuilder &head();

    // Writing.
    QueryBuilder &insert(const QJsonObject &row);
    QueryBuilder &insert(const QJsonArray &rows);
    QueryBuilder &upsert(const QJsonObject &row, const QString &onConflict = {}, bool ignoreDuplicates = false);
    QueryBuilder &upsert(const QJsonArray &rows, const QString &onConflict = {}, bool ignoreDuplicates = false);
    QueryBuilder &update(const QJsonObject &values);
    QueryBuilder &delete_();

    // Filters (each adds "column=op.value").
    QueryBuilder &eq(const QString &column, const QVariant &value);
    QueryBuilder &neq(const QString &column, const QVariant &value);
    QueryBuilder &gt(const QString &column, const QVariant &value);
    QueryBuilder &gte(const QString &column, const QVariant &value);
    QueryBuilder &lt(const QString &column, const QVariant &value);
    QueryBuilder &lte(const QString &column, const QVariant &value);
    QueryBuilder &like(const QString &column, const QString &pattern);
    QueryBuilder &ilike(const QString &column, const QString &pattern);
    // A like/ilike pattern matching `text` literally anywhere: its "%", "_" and "\\" lose their
    // pattern meaning. ("*" stays a wildcard: the server reads it as "%" before matching.)
    static QString containsPattern(const QString &text);
    // "in.(a,b)": values holding , ( ) " \ or blanks are double-quoted and escaped.
    QueryBuilder &in(const QString &column, const QVariantList &values);
    QueryBuilder &in(const QString &column, const QStringList &values);
    // "is.null", "is.true", "is.false": pass a null QVariant or a bool.
    QueryBuilder &is(const QString &column, const QVariant &value);
    // "not.op.value", e.g. not_("status", "eq", "void") or not_("deleted_at", "is", QVariant()).
    QueryBuilder &not_(const QString &column, const QString &op, const QVariant &value);
    // "or=(a.eq.1,b.ilike.*x*)"; `referencedTable` puts it on embedded rows ("items.or").
    QueryBuilder &or_(const QString &filters, const QString &referencedTable = {});
    // Any operator written out: filter("price", "gte", 10).
    QueryBuilder &filter(const QString &column, const QString &op, const QVariant &value);
    // eq for every member of `values`.
    QueryBuilder &match(const QJsonObject &values);

    // Shaping.
    QueryBuilder &order(const QString &column, bool ascending = true);
    QueryBuilder &order(const QString &column, const OrderOptions &options);
    QueryBuilder &limit(qint64 count, const QString &referencedTable = {});
    // Rows from..to, both inclusive (offset = from, limit = to - from + 1).
    QueryBuilder &range(qint64 from, qint64 to, const QString &referencedTable = {});
    // Exactly one row as an object; otherwise a BackendError with code "PGRST116".
    QueryBuilder &single();
    // At most one row: the object, or null when none; more than one fails with "PGRST116".
    QueryBuilder &maybeSingle();

    // Sends the request; failures throw BackendError.
    QCoro::Task<QueryResult> execute() const;
    // Sends the request and answers only its data.
    QCoro::Task<QJsonValue> data() const;

    // What would be sent (for tests and logs).
    QByteArray method() const;
    QString path() const;                            // e.g. "/rest/v1/items"
    QList<QPair<QString, QString>> queryItems() const;  // decoded names and values, in order
    QString encodedQuery() const;                    // as it goes on the wire
    QList<QPair<QByteArray, QByteArray>> headers() const;  // Prefer, Accept, Content-Type
    QByteArray body() const;

private:
    friend class BackendClient;
    enum class Kind { Read, Insert, Upsert, Update, Delete, Rpc };
    enum class Shape { Many, Single, MaybeSingle };

    QueryBuilder &addFilter(const QString &column, const QString &opAndValue);
    QueryBuilder &setWrite(Kind kind, const QJsonValue &body);
    static QCoro::Task<QueryResult> run(QueryBuilder query);

    BackendClient *m_client = nullptr;
    QString m_table;
    Kind m_kind = Kind::Read;
    Shape m_shape = Shape::Many;
    Count m_count = Count::None;
    bool m_head = false;
    bool m_returnRows = false;
    bool m_ignoreDuplicates = false;
    QString m_select;
    QString m_onConflict;
    QJsonValue m_body;
    QList<QPair<QString, QString>> m_params;
};
