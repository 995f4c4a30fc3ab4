/*
 * Prepares the backend and the process for one test: a new user, a business that user owns, and a
 * client signed in with that business active. The static helpers send their requests with the
 * token of the person passed in, so they work whoever is signed in. Items are added through
 * ItemService instead, and so land in the business of the latest signIn. Realtime subscriptions,
 * the team state and the client are replaced together, because the services are reached through
 * static calls that outlive a single world.
 */
#include "ItemsTestWorld.h"

#include "AwaitTask.h"
#include "TestBackend.h"
#include "TestHttp.h"
#include "services/core/RealtimeService.h"
#include "services/items/ItemService.h"
#include "services/team/TeamService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

// The order matters: the owner's token authorises creating the business, and signIn needs the id
// that comes back.
ItemsTestWorld::ItemsTestWorld()
{
    owner = newPerson();
    businessId = createBusiness(owner, QStringLiteral("Ellora Stores"));
    signIn(owner, businessId);
}

// Channels and team state go while the client still exists, so that the next test in the process
// does not start with this one's business.
ItemsTestWorld::~ItemsTestWorld()
{
    RealtimeService::unsubscribeAll();
    TeamService::clearPersistedState();
    m_client.reset();
}

ItemsTestWorld::Person ItemsTestWorld::newPerson()
{
    Person person;
    person.email = TestBackend::uniqueEmail(QStringLiteral("items"));
    person.id = TestBackend::createUser(person.email);
    person.token = TestBackend::tokenFor(person.id, person.email);
    return person;
}

QString ItemsTestWorld::createBusiness(const Person &owner, const QString &name)
{
    TestHttp http(owner.token);
    http.header("Content-Type", "application/json");
    const TestReply reply = http.post(QStringLiteral("/api/v1/app/businesses"), json({{"name", name}}));
    // EXPECT is used because gtest's ASSERT macros need a function returning void. After a failure
    // the test goes on, with an empty id if the reply holds none.
    EXPECT_TRUE(reply.status == 200 || reply.status == 201) << reply.body.toStdString();
    return reply.json().object().value(QStringLiteral("business_id")).toString();
}

// Uses one HTTP client per person, since the invitation needs the owner's token and the claim the
// member's. The invite code links the two requests. A failed ASSERT leaves only this function, not
// the calling test.
void ItemsTestWorld::join(const Person &owner, const QString &businessId, const Person &member,
                          const QStringList &permissions, bool hideSensitiveData)
{
    TestHttp ownerHttp(owner.token);
    ownerHttp.header("Content-Type", "application/json");
    const TestReply invited = ownerHttp.post(
        QStringLiteral("/api/v1/app/businesses/%1/members").arg(businessId),
        json({{"name", "Farah"}, {"email", member.email}, {"permissions", QJsonArray::fromStringList(permissions)},
              {"hide_sensitive_data", hideSensitiveData}}));
    ASSERT_TRUE(invited.status == 200 || invited.status == 201) << invited.body.toStdString();
    const QString code = invited.json().object().value(QStringLiteral("invite_code")).toString();
    ASSERT_FALSE(code.isEmpty()) << invited.body.toStdString();
    TestHttp memberHttp(member.token);
    memberHttp.header("Content-Type", "application/json");
    const TestReply claimed = memberHttp.post(QStringLiteral("/rest/v1/rpc/claim_business_invite_code"),
                                              json({{"p_code", code}}));
    ASSERT_EQ(claimed.status, 200) << claimed.body.toStdString();
}

void ItemsTestWorld::signIn(const Person &person, const QString &business, const QString &url)
{
    RealtimeService::unsubscribeAll();
    TeamService::clearPersistedState();
    // Assigning alone would build the new client while the old one still existed; the reset makes
    // sure there is never more than one.
    m_client.reset();
    m_client = std::make_unique<SignedInClient>(url.isEmpty() ? TestBackend::url() : url,
                                                QString::fromUtf8(TestBackend::publishableKey()),
                                                person.id, person.email, QString::fromUtf8(person.token));
    // Waiting here means the business is active once signIn returns, which addItem relies on.
    awaitTask(TeamService::loadContext(business));
}

Item ItemsTestWorld::addItem(const QString &name, double openingStock, double purchasePrice, double sellPrice,
                             const QString &sku)
{
    Item item;
    item.name = name;
    item.sku = sku;
    item.stock = openingStock;
    item.purchasePrice = purchasePrice;
    item.sellPrice = sellPrice;
    item.id = awaitTask(ItemService::addItem(item));
    // Reads the item back, so tests compare against what the backend stored and not the values
    // passed in.
    return *awaitTask(ItemService::getItemById(*item.id));
}
