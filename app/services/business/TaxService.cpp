#include "TaxService.h"

#include "BackendError.h"

#include "services/core/BusinessGateway.h"
#include "services/core/SaveAttempt.h"
#include "utils/AppException.h"

#include <QJsonArray>
#include <cmath>

QString TaxService::_rateText(double rate)
{
    if (rate == std::round(rate))
        return QString::number(rate, 'f', 0);
    if (rate * 10 == std::round(rate * 10))
        return QString::number(rate, 'f', 1);
    if (rate * 100 == std::round(rate * 100))
        return QString::number(rate, 'f', 2);
    return QString::number(rate, 'f', 3);
}

TaxRate TaxService::_templateFor(const QString &category, double rate)
{
    TaxRate t;
    t.taxCategory = category;
    t.totalRate = rate;
    if (category == QLatin1String("gst")) {
        t.name = QStringLiteral("GST ") + _rateText(rate) + QLatin1Char('%');
        t.cgstRate = rate / 2;
        t.sgstRate = rate / 2;
        t.igstRate = rate;
    } else {
        t.name = QStringLiteral("VAT ") + _rateText(rate) + QLatin1Char('%');
        t.vatRate = rate;
    }
    return t;
}

QueryBuilder TaxService::_selectTaxRates()
{
    return BusinessGateway::from(QStringLiteral("tax_rates")).select(QStringLiteral("*"));
}

QCoro::Task<QList<TaxRate>> TaxService::getTaxRates()
{
    QueryBuilder query = _selectTaxRates();
    const QJsonArray rows = JsonReply::to<QJsonArray>(co_await query.order(QStringLiteral("total_rate")).data());
    QList<TaxRate> rates;
    for (const QJsonValue &row : rows)
        rates.append(TaxRate::fromMap(row.toObject()));
    co_return rates;
}

QCoro::Task<qint64> TaxService::addTaxRate(QString category, double rate, QString attemptId)
{
    QCoro::Task<QJsonObject> inserting =
        BusinessGateway::insertOnce(QStringLiteral("tax_rates"), _templateFor(category, rate).toMap(),
                                    attemptId.isEmpty() ? SaveAttempt::newId() : attemptId, QStringLiteral("id"));
    const QJsonObject inserted = co_await std::move(inserting);
    co_return JsonReply::to<qint64>(inserted.value(QStringLiteral("id")));
}

QCoro::Task<void> TaxService::deleteTaxRate(qint64 id)
{
    // The items' foreign key is the guard: a count read first could be out of date by the time
    // the delete runs, and cannot see rows hidden from this user.
    QueryBuilder remove = BusinessGateway::remove(QStringLiteral("tax_rates"));
    remove.eq(QStringLiteral("id"), id);
    bool inUse = false;
    try {
        co_await remove.execute();
    } catch (const BackendError &error) {
        if (error.code() != QLatin1String("23503"))
            throw;
        inUse = true;
    }
    if (inUse)
        throw AppException(QStringLiteral("This tax rate cannot be deleted because active items still use it."));
}
