#pragma once

#include "SignedInClient.h"
#include "models/Item.h"

#include <QString>
#include <QStringList>
#include <memory>

// A signed-in user (a real token for a user the test made) with a fresh business created
// through the REST service, loaded as the active business context.
class ItemsTestWorld {
public:
    struct Person {
        QString id;
        QString email;
        QByteArray token;
    };

    ItemsTestWorld();
    ~ItemsTestWorld();

    static Person newPerson();
    // POST /api/v1/app/businesses as `owner`; the new business id.
    static QString createBusiness(const Person &owner, const QString &name);
    // The owner invites `member` with `permissions`, the member claims the code.
    static void join(const Person &owner, const QString &businessId, const Person &member,
                     const QStringList &permissions, bool hideSensitiveData);

    // Signs the process's client in as `person` and loads `businessId` as the active business;
    // through `url` when given, the test backend's otherwise.
    void signIn(const Person &person, const QString &businessId, const QString &url = {});

    // An item added through ItemService; answers it as stored.
    Item addItem(const QString &name, double openingStock = 0, double purchasePrice = 0, double sellPrice = 0,
                 const QString &sku = {});

    Person owner;
    QString businessId;

private:
    std::unique_ptr<SignedInClient> m_client;
};
