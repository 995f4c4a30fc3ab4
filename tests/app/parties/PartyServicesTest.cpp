// The party services against the local backend, each test in a fresh business of its own; and
// against a stand-in backend for the reply shapes the real one never sends.
#include "FakePartyBackend.h"
#include "PartyTestWorld.h"
#include "SignedInClient.h"
#include "TaskFailure.h"
#include "TestBackend.h"
#include "services/core/SaveAttempt.h"
#include "services/parties/PartyService.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"

#include <QJsonArray>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// A record with only a name (and an id) set, as the forms build them.
template <typename Record>
Record named(const char *name, std::optional<qint64> id = std::nullopt)
{
    // The other fields stay as the record's own defaults. Without an id the record suits `add`,
    // which returns the new one; `update` refuses such a record, so the update tests pass the id
    // as well.
    Record record;
    record.id = id;
    record.name = QString::fromUtf8(name);
    return record;
}

QStringList names(const QList<Customer> &list)
{
    // Keeps the order of the list, so comparing the result with a QStringList checks the sorting
    // of a reply as well as its content.
    QStringList out;
    for (const Customer &c : list)
        out << c.name;
    return out;
}

QStringList names(const QList<Supplier> &list)
{
    QStringList out;
    for (const Supplier &s : list)
        out << s.name;
    return out;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own world. The
// backend check comes first in SetUp because everything done through the world needs that backend.
class PartiesServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        world = std::make_unique<PartyTestWorld>();
    }
    std::unique_ptr<PartyTestWorld> world;
};

} // namespace

TEST_F(PartiesServices, PagesDropArchivedRowsAndKeepTheTotals)
{
    // The expected figures rest on these numbers: 120 customers and 3 suppliers are both the
    // totals and the rows that remain visible. The last argument adds to neither.
    world->bulk("customers", 120, "Party", 4);
    world->bulk("suppliers", 3, "Mill", 2);

    QStringList seen;
    // Offsets 0, 50 and 100 give pages of 50, 50 and 20 rows. The query is only blanks, which has
    // to act as no filter, and the total must be 120 on each page, not the size of that page.
    for (int offset = 0; offset < 120; offset += 50) {
        const PartyPage<Customer> page = awaitTask(PartyService::search<Customer>(50, "  ", offset));
        EXPECT_EQ(page.totalCount, 120);
        seen << names(page.data);
    }
    EXPECT_EQ(seen.size(), 120);
    // The size alone would still be 120 if one row came twice and another was skipped at a page
    // boundary; the set shows that the pages do not overlap.
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 120);
    EXPECT_FALSE(seen.join(',').contains("archived"));

    // The leading blank and the lower case must not matter: " mill 00" finds "Mill 001" to "Mill
    // 003", in order of name.
    const PartyPage<Supplier> mills = awaitTask(PartyService::search<Supplier>(50, " mill 00", 0));
    EXPECT_EQ(names(mills.data), (QStringList{"Mill 001", "Mill 002", "Mill 003"}));
    EXPECT_EQ(mills.totalCount, 3);

    // Without an active business: every non-archived party the user may read, as one page.
    TeamService::clearPersistedState();
    // Both arguments would give an empty page if they were applied: the text matches no supplier
    // and offset 50 lies beyond the three rows. Getting all three shows that neither is used here.
    const PartyPage<Supplier> all = awaitTask(PartyService::search<Supplier>(50, "nothing matches this", 50));
    EXPECT_EQ(all.data.size(), 3);
    EXPECT_EQ(all.totalCount, 3);
}

TEST_F(PartiesServices, EveryCallWorksOnTheBusinessActiveAtThatMoment)
{
    // Adding a business does not make it the active one. The first read below still answers from
    // the first business, until `activate` is called.
    const QString second = world->addBusiness("Second shop");
    world->customer({{"name", "First's customer"}});
    world->customer({{"name", "Second's customer"}}, second);

    EXPECT_EQ(names(awaitTask(PartyService::active<Customer>())), QStringList{"First's customer"});
    world->activate(second);
    EXPECT_EQ(names(awaitTask(PartyService::active<Customer>())), QStringList{"Second's customer"});
    const qint64 added = awaitTask(PartyService::add(named<Customer>("Added in second")));
    // The record carried only a name, so the business and the user on the stored row must have
    // been filled in by `add` at the time of the call. The row is read with SQL so that the check
    // does not depend on the service.
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM customers WHERE id = $1 AND business_id = $2 AND user_id = $3",
                                    {QByteArray::number(added), second.toUtf8(), world->userId.toUtf8()}),
              1);
}

// An attempt sent again answers the party it stored, in its own business only: the same attempt
// in another business is refused, and answers nothing of the first.
TEST_F(PartiesServices, AnAttemptSentAgainAnswersThePartyItStoredInItsBusiness)
{
    // One attempt id is used for all three calls below; only the active business changes before
    // the third.
    const QString attempt = SaveAttempt::newId();
    const qint64 first = awaitTask(PartyService::add(named<Supplier>("Mill"), attempt));
    // The repeat must return the first id and leave one row. A plain second insert would give a
    // new id and a count of 2.
    EXPECT_EQ(awaitTask(PartyService::add(named<Supplier>("Mill"), attempt)), first);
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM suppliers WHERE business_id = $1", {world->businessId.toUtf8()}),
              1);
    const QString second = world->addBusiness("Second shop");
    world->activate(second);
    EXPECT_EQ(shownFailureOf(PartyService::add(named<Supplier>("Mill"), attempt)),
              "This request was already used for something else");
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM suppliers WHERE business_id = $1", {second.toUtf8()}), 0);
    // A new attempt there adds that business's own.
    const qint64 other = awaitTask(PartyService::add(named<Supplier>("Mill")));
    // Same name, but no attempt id is passed, so the earlier refusal does not apply and the row
    // lands in the second business.
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM suppliers WHERE id = $1 AND business_id = $2",
                                    {QByteArray::number(other), second.toUtf8()}),
              1);
}

TEST_F(PartiesServices, UpdatesWriteEveryColumnAndKeepTheArchivedFlag)
{
    // Starts with a value in the column to be cleared and with the archived flag set, so that a
    // lost flag or a skipped column would show.
    const qint64 id = world->customer({{"name", "Old"}, {"credit_due_days", 15}, {"is_archived", true}});
    const Customer stored = awaitTask(PartyService::archived<Customer>("")).first();
    // An empty optional given to `copyWith` means "clear this field", while a field left out keeps
    // its stored value. The 15 days must therefore become null in the database, and the archived
    // flag, not named here, must survive.
    awaitTask(PartyService::update(stored.copyWith({.name = QString("New"), .creditDueDays = std::optional<int>()})));
    const Customer after = awaitTask(PartyService::archived<Customer>("new")).first();
    EXPECT_EQ(after.id, id);
    EXPECT_FALSE(after.creditDueDays.has_value());
    EXPECT_TRUE(after.isArchived);

    // The missing id is reported with its own message, unlike an id that matches no row, which
    // gives the "was not saved" text tested further down.
    EXPECT_EQ(shownFailureOf(PartyService::update(named<Customer>("No id"))), "Customer id is required for update");

    awaitTask(PartyService::restore(PartyKind::customers(), id));
    EXPECT_EQ(names(awaitTask(PartyService::active<Customer>())), QStringList{"New"});
    awaitTask(PartyService::archive(PartyKind::customers(), id));
    EXPECT_TRUE(awaitTask(PartyService::active<Customer>()).isEmpty());
}

TEST_F(PartiesServices, ACustomerIsFoundByIdArchivedOrNotInTheActiveBusinessOnly)
{
    // All three customers are called Asha, so only the id can tell them apart; a lookup that
    // leaned on the name would return the wrong one.
    const qint64 archived = world->customer({{"name", "Asha"}, {"phone", "98450 00001"}, {"is_archived", true}});
    const qint64 namesake = world->customer({{"name", "Asha"}});
    const QString second = world->addBusiness("Second shop");
    const qint64 elsewhere = world->customer({{"name", "Asha"}}, second);

    const std::optional<Customer> found = awaitTask(PartyService::byId<Customer>(archived));
    // ASSERT rather than EXPECT, because the lines after it dereference the optional and must not
    // run when it is empty.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, archived);
    EXPECT_TRUE(found->isArchived);
    EXPECT_EQ(found->phone, "98450 00001");
    EXPECT_EQ(awaitTask(PartyService::byId<Customer>(namesake))->id, namesake);
    EXPECT_FALSE(awaitTask(PartyService::byId<Customer>(elsewhere)).has_value()) << "another business's customer";
    // An unknown id gives an empty optional, not an exception, and looks the same to the caller as
    // a customer of another business.
    EXPECT_FALSE(awaitTask(PartyService::byId<Customer>(987654321)).has_value());
}

TEST_F(PartiesServices, ArchivedSearchLooksAtNamePhoneEmailAndGstOnly)
{
    // Each row tests one rule for "ram": Ramesh matches by name and Zed by the GST number 29RAMX.
    // Wu has it only in the address, which is not searched, and "Ram active" is not archived, so
    // both stay out.
    world->customer({{"name", "Ramesh"}, {"is_archived", true}});
    world->customer({{"name", "Zed"}, {"gst_number", "29RAMX"}, {"is_archived", true}});
    world->customer({{"name", "Wu"}, {"address", "Ram Nagar"}, {"is_archived", true}});
    world->customer({{"name", "Ram active"}});
    EXPECT_EQ(names(awaitTask(PartyService::archived<Customer>(" RaM "))), (QStringList{"Ramesh", "Zed"}));
    world->supplier({{"name", "Old mill"}, {"email", "RAM@mill.example"}, {"is_archived", true}});
    EXPECT_EQ(names(awaitTask(PartyService::archived<Supplier>("ram"))), QStringList{"Old mill"});
}

TEST_F(PartiesServices, SummariesAndTheirFallback)
{
    const qint64 asha = world->customer({{"name", "Asha"}});
    const qint64 idle = world->customer({{"name", "Idle"}});
    const qint64 mill = world->supplier({{"name", "Mill"}});
    // The amounts are total, paid and due. Sales come to 1000 + 180.5 = 1180.5, received to 600 +
    // 0 = 600 and due to 400 + 180.5 = 580.5. Halves are exact in binary, so the maps can be
    // compared with plain equality.
    world->invoice(asha, 1000, 600, 400);
    world->invoice(asha, 180.5, 0, 180.5);
    world->purchaseBill(mill, 700, 700, 0);

    const QMap<QString, double> expected{{"totalSales", 1180.5}, {"totalReceived", 600}, {"totalDue", 580.5}};
    EXPECT_EQ(awaitTask(PartyService::summary(PartyKind::customers(), asha)), expected);
    // A party without documents still gets all three keys, each zero, and not an empty map.
    EXPECT_EQ(awaitTask(PartyService::summary(PartyKind::customers(), idle)),
              (QMap<QString, double>{{"totalSales", 0}, {"totalReceived", 0}, {"totalDue", 0}}));
    EXPECT_EQ(awaitTask(PartyService::summary(PartyKind::suppliers(), mill)),
              (QMap<QString, double>{{"totalPurchase", 700}, {"totalPaid", 700}, {"totalDue", 0}}));

    // The function refuses a party of another business; the sums over this business's
    // documents stand in, silently.
    const QString other = world->addBusiness("Other");
    const qint64 stranger = world->customer({{"name", "Elsewhere"}}, other);
    EXPECT_EQ(awaitTask(PartyService::summary(PartyKind::customers(), stranger)),
              (QMap<QString, double>{{"totalSales", 0}, {"totalReceived", 0}, {"totalDue", 0}}));

    // Without an active business the sums are made from the invoices directly.
    TeamService::clearPersistedState();
    // Must equal the map from the first call, so both ways of computing the summary have to agree
    // on the same two invoices.
    EXPECT_EQ(awaitTask(PartyService::summary(PartyKind::customers(), asha)), expected);
}

TEST_F(PartiesServices, DeleteGuardsExplainWhyAPartyStays)
{
    const qint64 quoted = world->customer({{"name", "Quoted"}});
    const qint64 invoiced = world->customer({{"name", "Invoiced"}});
    const qint64 billed = world->supplier({{"name", "Billed"}});
    const qint64 archivedFree = world->supplier({{"name", "Free"}, {"is_archived", true}});
    world->quotation(quoted);
    world->invoice(invoiced, 10, 10, 0);
    world->purchaseBill(billed, 10, 0, 10);

    // A quotation alone is enough to keep a customer, just as an invoice is; both give the same
    // refusal text.
    for (qint64 id : {quoted, invoiced})
        EXPECT_EQ(shownFailureOf(PartyService::remove(PartyKind::customers(), id)),
                  PartyKind::customers().deleteRefusal);
    EXPECT_EQ(shownFailureOf(PartyService::remove(PartyKind::suppliers(), billed)),
              PartyKind::suppliers().deleteRefusal);
    // The refusal must also leave the rows in place, so both customers are counted again.
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM customers WHERE id IN ($1, $2)",
                                    {QByteArray::number(quoted), QByteArray::number(invoiced)}),
              2);

    // Being archived does not block deletion; this supplier has no documents, so it really goes.
    awaitTask(PartyService::remove(PartyKind::suppliers(), archivedFree));
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM suppliers WHERE id = $1", {QByteArray::number(archivedFree)}), 0);
}

TEST_F(PartiesServices, WritesThatReachNoRowFailWithTheReason)
{
    // A party removed on another device, and one of another business (the scope leaves it out).
    const qint64 gone = world->supplier({{"name", "Gone"}});
    awaitTask(PartyService::remove(PartyKind::suppliers(), gone));
    const qint64 elsewhere = world->customer({{"name", "Elsewhere"}}, world->addBusiness("Other"));

    // The %1 takes the verb of the action tried, so one sentence serves saving, archiving,
    // restoring and deleting.
    const QString supplierNot = "This supplier was not %1: it no longer exists or you may not change it.";
    // Saving with the id of a deleted supplier must fail; it must not insert the supplier again
    // under that id.
    EXPECT_EQ(shownFailureOf(PartyService::update(named<Supplier>("Back", gone))), supplierNot.arg("saved"));
    EXPECT_EQ(shownFailureOf(PartyService::archive(PartyKind::suppliers(), gone)), supplierNot.arg("archived"));
    EXPECT_EQ(shownFailureOf(PartyService::restore(PartyKind::suppliers(), gone)), supplierNot.arg("restored"));
    EXPECT_EQ(shownFailureOf(PartyService::remove(PartyKind::suppliers(), gone)), supplierNot.arg("deleted"));

    const QString customerNot = "This customer was not %1: it no longer exists or you may not change it.";
    EXPECT_EQ(shownFailureOf(PartyService::update(named<Customer>("Mine", elsewhere))), customerNot.arg("saved"));
    EXPECT_EQ(shownFailureOf(PartyService::archive(PartyKind::customers(), elsewhere)), customerNot.arg("archived"));
    EXPECT_EQ(shownFailureOf(PartyService::remove(PartyKind::customers(), elsewhere)), customerNot.arg("deleted"));
    // One query covers all three refused writes: a changed name would reveal the update, a set
    // flag the archiving, and a missing row the deletion.
    EXPECT_EQ(PartyTestWorld::count("SELECT count(*) FROM customers WHERE id = $1 AND name = 'Elsewhere' AND NOT is_archived",
                                    {QByteArray::number(elsewhere)}),
              1);
}

// ---- reply shapes, from a stand-in backend ------------------------------------------------------

namespace {

class PartiesReplyShapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        awaitTask(TeamService::loadContext());
        ASSERT_EQ(TeamService::activeBusinessId(), FakePartyBackend::businessId);
    }
    // The active business is held by TeamService and not by the fixture, so it is cleared here to
    // keep it from reaching the next test.
    void TearDown() override { TeamService::clearPersistedState(); }

    void answerSearch(const QJsonValue &reply, int status = 200)
    {
        // Captures by value, because the handler runs after this method has returned. Calling the
        // method again replaces the earlier reply, which the loops below rely on.
        backend.on("/rest/v1/rpc/search_customers_paginated",
                   [=](const auto &) { return std::optional(FakePartyBackend::Reply{status, reply}); });
    }

    // Declared before the client, whose constructor takes its address. Members are destroyed in
    // reverse order, so the client goes first and the backend outlives it.
    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
};

} // namespace

TEST_F(PartiesReplyShapes, SearchRepliesAreReadLeniently)
{
    // A full page of 50 rows out of 120, with the rows at index 3 and 7 (ids 4 and 8) swapped for
    // archived ones. Reading it must give 50 - 2 = 48 records while the total stays 120.
    QJsonObject withArchived = searchPage("P", 1, 50, 120);
    QJsonArray rows = withArchived.value("data").toArray();
    rows[3] = partyRow(4, "P archived", true);
    rows[7] = partyRow(8, "P archived 2", true);
    withArchived.insert("data", rows);

    // The expected values state the rules: a null total becomes the number of rows (3, although
    // the page was built with 0), null data becomes an empty list without touching the total, and
    // 9.7 is cut to 9.
    const struct {
        const char *name;
        QJsonValue reply;
        int records;
        qint64 total;
    } cases[] = {
        {"two archived of fifty", withArchived, 48, 120},
        {"null total", QJsonObject{{"data", searchPage("P", 1, 3, 0).value("data")}, {"total_count", QJsonValue()}}, 3, 3},
        {"null data", QJsonObject{{"data", QJsonValue()}, {"total_count", 7}}, 0, 7},
        {"fractional total", QJsonObject{{"data", QJsonArray()}, {"total_count", 9.7}}, 0, 9},
    };
    for (const auto &c : cases) {
        answerSearch(c.reply);
        const PartyPage<Customer> page = awaitTask(PartyService::search<Customer>(50, "  tea ", 0));
        EXPECT_EQ(page.data.size(), c.records) << c.name;
        EXPECT_EQ(page.totalCount, c.total) << c.name;
    }
    // Compares the whole body, so an extra or missing parameter fails too. The text was sent as "
    // tea " and must arrive trimmed.
    const auto sent = backend.received("/rest/v1/rpc/search_customers_paginated").last().body;
    EXPECT_EQ(sent, (QJsonObject{{"p_query", "tea"}, {"p_limit", 50}, {"p_offset", 0},
                                 {"p_business_id", FakePartyBackend::businessId}}));

    // The leniency has limits: an array in place of the object, or a total given as the text "12",
    // raises a TypeError. Both replies have status 200, so the error comes from reading the body.
    for (const QJsonValue &bad : {QJsonValue(QJsonArray()), QJsonValue(QJsonObject{{"total_count", "12"}})}) {
        answerSearch(bad);
        EXPECT_THROW(awaitTask(PartyService::search<Customer>(50, "", 0)), TypeError);
    }
}

TEST_F(PartiesReplyShapes, AMissingSummaryFunctionFallsBackToTheDocuments)
{
    // No handler for "get_supplier_summary": the stand-in answers "PGRST202".
    backend.on("/rest/v1/purchase_bills", [](const auto &) {
        return std::optional(FakePartyBackend::Reply{
            200, QJsonArray{QJsonObject{{"grand_total", 100}, {"paid_amount", 40}, {"due_amount", 60}},
                            QJsonObject{{"grand_total", 50.5}, {"paid_amount", QJsonValue()}, {"due_amount", 50.5}}}});
    });
    // The sums are 100 + 50.5 = 150.5 and 60 + 50.5 = 110.5; the null paid amount counts as 0,
    // which leaves 40.
    EXPECT_EQ(awaitTask(PartyService::summary(PartyKind::suppliers(), 12)),
              (QMap<QString, double>{{"totalPurchase", 150.5}, {"totalPaid", 40}, {"totalDue", 110.5}}));
    const auto read = backend.received("/rest/v1/purchase_bills").last().query;
    EXPECT_TRUE(read.contains("supplier_id=eq.12")) << read.toStdString();
    EXPECT_TRUE(read.contains("business_id=eq." + FakePartyBackend::businessId)) << read.toStdString();

    // A reply that is not an object falls back the same way.
    backend.on("/rest/v1/rpc/get_customer_summary",
               [](const auto &) { return std::optional(FakePartyBackend::Reply{200, QJsonArray()}); });
    // No invoices at all: the fallback must still produce the three keys with zeros.
    backend.on("/rest/v1/invoices", [](const auto &) { return std::optional(FakePartyBackend::Reply{200, QJsonArray()}); });
    EXPECT_EQ(awaitTask(PartyService::summary(PartyKind::customers(), 3)),
              (QMap<QString, double>{{"totalSales", 0}, {"totalReceived", 0}, {"totalDue", 0}}));
}
