#pragma once

#include "PgConnection.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Runs one statement as `userId` the way the REST layer does (role and claims in a
// transaction) and answers its first value.
QByteArray runAs(PgConnection &db, const QString &userId, const QByteArray &sql, const QList<PgParam> &params);
