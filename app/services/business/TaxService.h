#pragma once

#include "models/TaxRate.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class QueryBuilder;

// The tax templates of the active business (table "tax_rates").
class TaxService {
public:
    // Every template, lowest total rate first.
    static QCoro::Task<QList<TaxRate>> getTaxRates();
    // Adds a GST ("gst") or VAT (any other category) template of `rate` percent; answers its id.
    // `attemptId` names the attempt (SaveAttempt): sent again, it answers the template the first
    // send stored. Empty: an attempt of its own.
    static QCoro::Task<qint64> addTaxRate(QString category, double rate, QString attemptId = {});
    // Deletes the template; the database refuses while an item (archived ones too) uses it.
    static QCoro::Task<void> deleteTaxRate(qint64 id);

    // The template addTaxRate writes, without id.
    static TaxRate _templateFor(const QString &category, double rate);
    // The rate as the template's name shows it: 18, 2.5, 0.25, 0.125.
    static QString _rateText(double rate);
    static QueryBuilder _selectTaxRates();
};
