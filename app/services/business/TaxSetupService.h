#pragma once

#include "models/TaxRate.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// What a sales or purchase editor needs to charge tax: the business's tax switch, its own state
// (which decides between intra- and inter-state tax) and its tax templates.
struct TaxSetup {
    bool enabled = false;
    QString state; // trimmed
    QList<TaxRate> rates;
};

class TaxSetupService {
public:
    // The switch, the profile's state and every template, read one after the other.
    static QCoro::Task<TaxSetup> read();
};
