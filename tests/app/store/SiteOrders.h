#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// An order as a shopper places it on the public site.
struct SiteOrder {
    QString storeId;
    QString customer = QStringLiteral("Ravi");
    QString phone = QStringLiteral("9876543210");
    QString address = QStringLiteral("12 MG Road");
    QString note = QStringLiteral("State: Kerala");
    QList<QPair<QString, double>> lines; // catalogue item id and quantity
    QJsonObject lineExtras;              // added to every line: what the site must not be trusted with
};

// Places `order` through the REST interface with the publishable key alone, as the site does;
// the new order's id (empty, with a test failure, when it is refused).
QString placeSiteOrder(const SiteOrder &order);
