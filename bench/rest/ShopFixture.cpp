/*
 * Builds the shop step by step, each needing the one before: the user's id is what create_business
 * runs as, the business id owns the items, and the claims name the user before they are signed.
 */
#include "ShopFixture.h"

#include "../common/RunAs.h"
#include "Jwt.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

ShopFixture ShopFixture::make(PgConnection &admin, const QByteArray &jwtSecret, int items)
{
    ShopFixture shop;
    // The random part gives each run its own user, so repeated runs on one database do not share
    // an email.
    const QByteArray email = "bench." + QUuid::createUuid().toString(QUuid::Id128).left(12).toUtf8() + "@example.test";
    shop.user = admin.exec("INSERT INTO auth.users (email, email_confirmed_at) VALUES ($1, now()) RETURNING id", {email})
                    .text(0, 0);
    const QByteArray created = runAs(admin, shop.user, "SELECT app_api.create_business($1::jsonb)::text",
                                     {R"({"name":"Bench Stores"})"});
    shop.business = QJsonDocument::fromJson(created).object().value("business_id").toString();
    // Items without stock: no batches to keep in step, and the read is the same.
    admin.exec("INSERT INTO items (business_id, name, sell_price, purchase_price) "
               "SELECT $1::uuid, 'Item ' || lpad(i::text, 3, '0'), 10 + i * 1.5, 8 + i FROM generate_series(1, $2::int) i",
               {shop.business.toUtf8(), QByteArray::number(items)});
    // Fresh statistics let the planner see the rows just inserted.
    admin.exec("ANALYZE items");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The token runs out 86400 seconds after iat, so it outlasts a run shorter than a day.
    shop.claims = QJsonObject{{"sub", shop.user}, {"role", "authenticated"}, {"aud", "authenticated"},
                              {"iat", now}, {"exp", now + 24 * 3600}};
    shop.token = Jwt::sign(shop.claims, jwtSecret);
    return shop;
}
