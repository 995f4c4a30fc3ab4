#pragma once

#include "QueryBuilder.h"
#include "TypedReply.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class BackendError;

// What business-scoped work does while no business is active. Refusing is the rule; the other
// two are the named exceptions some reads rely on.
enum class WithoutBusiness {
    Refuse,      // fails with "No active business selected" before anything is sent
    Unfiltered,  // goes out without the business: the row rules alone decide what it reaches
    NilBusiness, // uses the nil id, which matches no business's rows
};

// The one way services reach the active business's data. Every call reads the business and the
// effective user from BusinessScope::current() when it starts (before its first await), so a
// switch of business never changes a request already on its way.
//
//   BusinessGateway::from("items").select("*").eq("is_archived", false)   business_id=eq.<id>
//   BusinessGateway::insert("tax_rates", row)                             business_id, user_id stamped
//   BusinessGateway::rpc("adjust_item_stock_secure", params)              p_business_id added
//   BusinessGateway::rpcWithFallback("get_ledger", params)                retried without it when unknown
class BusinessGateway {
public:
    static inline const QString noBusinessMessage = QStringLiteral("No active business selected");
    static inline const QString nilBusinessId = QStringLiteral("00000000-0000-0000-0000-000000000000");
    static inline const QString businessColumn = QStringLiteral("business_id");
    static inline const QString userColumn = QStringLiteral("user_id");
    static inline const QString businessParameter = QStringLiteral("p_business_id");

    // ---- the scope -------------------------------------------------------------------------
    static bool hasBusiness();
    // The active business, or failure with noBusinessMessage.
    static QString businessId();
    // The active business; empty when none.
    static QString activeBusinessId();
    // The business id `without` leads to: the active one, none (Unfiltered) or the nil id;
    // Refuse fails with noBusinessMessage.
    static std::optional<QString> businessIdFor(WithoutBusiness without);
    // The effective user; empty when nobody is signed in.
    static QString userId();

    // ---- tables ----------------------------------------------------------------------------
    // A request on `table` filtered on "business_id"; add select/update/delete_ and filters.
    static QueryBuilder from(const QString &table, WithoutBusiness without = WithoutBusiness::Refuse);
    // `row` with "business_id" and (when known) "user_id" set, whatever it carried before.
    static QJsonObject stamped(QJsonObject row, WithoutBusiness without = WithoutBusiness::Refuse);
    // Inserts of stamped rows. Ask for the written rows back with select().
    static QueryBuilder insert(const QString &table, const QJsonObject &row,
                               WithoutBusiness without = WithoutBusiness::Refuse);
    static QueryBuilder insert(const QString &table, const QJsonArray &rows,
                               WithoutBusiness without = WithoutBusiness::Refuse);
    static QueryBuilder upsert(const QString &table, const QJsonObject &row, const QString &onConflict = {},
                               WithoutBusiness without = WithoutBusiness::Refuse);
    // Inserts a stamped row named by `attemptId` ("request_id") and answers it with `columns`.
    // The same attempt sent again (by the network layer after a broken connection, or pressed
    // again after a failure) answers the row the first send stored instead of adding another.
    // The table keeps "request_id" unique.
    static QCoro::Task<QJsonObject> insertOnce(QString table, QJsonObject row, QString attemptId, QString columns,
                                               WithoutBusiness without = WithoutBusiness::Refuse);
    // Updates and deletes limited to the business's rows; add the filters naming the rows.
    static QueryBuilder update(const QString &table, const QJsonObject &values,
                               WithoutBusiness without = WithoutBusiness::Refuse);
    static QueryBuilder remove(const QString &table, WithoutBusiness without = WithoutBusiness::Refuse);

    // ---- database functions ----------------------------------------------------------------
    // `params` with "p_business_id" set (Unfiltered without a business: left out).
    static QJsonObject withBusiness(QJsonObject params, WithoutBusiness without = WithoutBusiness::Refuse);
    // One call with "p_business_id".
    static QCoro::Task<QJsonValue> rpc(QString function, QJsonObject params = {},
                                       WithoutBusiness without = WithoutBusiness::Refuse);
    template <typename T>
    static QCoro::Task<T> rpcAs(QString function, QJsonObject params = {},
                                WithoutBusiness without = WithoutBusiness::Refuse)
    {
        return replyAs<T>(rpc(std::move(function), std::move(params), without));
    }

    // The retrying call of the money functions (invoices, payments, collections, ledger, credit
    // book, purchase bills, expenses): "p_business_id" while a business is active, and once more
    // without it when the backend knows no function with that parameter (isMissingFunction);
    // any other failure passes on at once. Without a business: one call without it.
    static QCoro::Task<QJsonValue> rpcWithFallback(QString function, QJsonObject params = {});
    template <typename T>
    static QCoro::Task<T> rpcWithFallbackAs(QString function, QJsonObject params = {})
    {
        return replyAs<T>(rpcWithFallback(std::move(function), std::move(params)));
    }
    // The same rule for a given business id (empty: none).
    static QCoro::Task<QJsonValue> rpcWithFallbackFor(QString businessId, QString function, QJsonObject params);

    // True when the backend has no function of that name with these parameters
    // ("PGRST202" from the REST layer, "42883" from the database).
    static bool isMissingFunction(const BackendError &error);
};
