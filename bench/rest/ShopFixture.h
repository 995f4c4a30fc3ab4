#pragma once

#include "PgConnection.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// One signed-in owner's shop, as the reads under many connections see it: a user, a business
// (with its profile) and its items, and a day's token for the owner.
struct ShopFixture {
    QString user;
    QString business;
    QByteArray token;
    QJsonObject claims;    // the token's claims, which the server sets for every request

    static ShopFixture make(PgConnection &admin, const QByteArray &jwtSecret, int items);
};
