// Tax templates and the tax switch of the active business against the local backend.
#include "AnswerDroppingProxy.h"
#include "BusinessWorld.h"
#include "TaskFailure.h"
#include "team/TeamTestSupport.h"
#include "TestBackend.h"
#include "services/business/TaxPrefService.h"
#include "services/business/TaxService.h"
#include "services/core/SaveAttempt.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"

#include <gtest/gtest.h>

namespace {

// Counts in the table itself and not through TaxService, so a test sees what was stored whatever
// the service answers.
qint64 templates(const QString &businessId)
{
    return BusinessWorld::count("SELECT count(*) FROM tax_rates WHERE business_id = $1", {businessId.toUtf8()});
}

} // namespace

// Adds three templates out of order, checks how they are listed and split, then tries three
// deletions: one in use, one free and one that belongs to another business.
TEST(TaxService, AddListAndDeleteWithTheInUseGuard)
{
    ZENTU_REQUIRE_BACKEND();
    const Person owner = Person::create(), otherOwner = Person::create();
    const QString business = createBusiness(owner, QStringLiteral("Asha Traders"));
    const QString other = createBusiness(otherOwner, QStringLiteral("Bharat Stores"));
    // count hands back the single number a statement returns, so an INSERT with RETURNING id
    // yields the new row's id.
    const qint64 foreignTemplate = BusinessWorld::count(
        "INSERT INTO tax_rates (business_id, name, total_rate) VALUES ($1, 'GST 3%', 3) RETURNING id", {other.toUtf8()});

    Session session(owner);
    awaitTask(TeamService::loadContext(business));
    const qint64 gst18 = awaitTask(TaxService::addTaxRate(QStringLiteral("gst"), 18));
    const qint64 vat5 = awaitTask(TaxService::addTaxRate(QStringLiteral("vat"), 5));
    const qint64 gst12 = awaitTask(TaxService::addTaxRate(QStringLiteral("gst"), 12));

    const QList<TaxRate> rates = awaitTask(TaxService::getTaxRates());
    ASSERT_EQ(rates.size(), 3) << "only this business's templates";
    // Added as 18, 5 and 12 but listed as 5, 12 and 18: the order is by rising rate, neither by
    // time of adding nor by name, which would put VAT last.
    EXPECT_EQ((QList<std::optional<qint64>>{rates[0].id, rates[1].id, rates[2].id}),
              (QList<std::optional<qint64>>{vat5, gst12, gst18}));
    EXPECT_EQ(rates[2].name, QStringLiteral("GST 18%"));
    // A GST rate is stored in both forms: split into two equal halves, 9 + 9, and whole as 18. The
    // VAT column stays 0, just as the GST columns do for a VAT template.
    EXPECT_EQ(std::tuple(rates[2].cgstRate, rates[2].sgstRate, rates[2].igstRate, rates[2].vatRate),
              std::tuple(9.0, 9.0, 18.0, 0.0));
    EXPECT_EQ(rates[0].name, QStringLiteral("VAT 5%"));
    EXPECT_EQ(rates[0].taxCategory, QStringLiteral("vat"));
    EXPECT_EQ(std::tuple(rates[0].cgstRate, rates[0].igstRate, rates[0].vatRate), std::tuple(0.0, 0.0, 5.0));
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM tax_rates WHERE id = $1 AND user_id = $2",
                                   {QByteArray::number(gst18), owner.id.toUtf8()}),
              1);

    // An archived item still holds its template.
    BusinessWorld::count("INSERT INTO items (business_id, name, tax_rate_id, is_archived) VALUES ($1, 'Tea', $2, true) "
                         "RETURNING id",
                         {business.toUtf8(), QByteArray::number(gst18)});
    EXPECT_EQ(shownFailureOf(TaxService::deleteTaxRate(gst18)),
              QStringLiteral("This tax rate cannot be deleted because active items still use it."));
    // The refused deletion must leave all three rows in place.
    EXPECT_EQ(templates(business), 3);

    // No item refers to this template, so nothing holds it back.
    awaitTask(TaxService::deleteTaxRate(gst12));
    EXPECT_EQ(templates(business), 2);
    // Another business's template is never deleted from here.
    awaitTask(TaxService::deleteTaxRate(foreignTemplate));
    // The deletion above ends without a failure, so only the other business's own count can show
    // that its row is still there.
    EXPECT_EQ(templates(other), 1);
}

// A template whose answer was lost is added once: sent again by the network layer itself, or
// pressed again under its attempt, it answers the template stored, not "already exists". A new
// attempt at the same rate is still refused.
TEST(TaxService, ATemplateWhoseAnswerWasLostIsAddedOnce)
{
    ZENTU_REQUIRE_BACKEND();
    const Person owner = Person::create();
    const QString business = createBusiness(owner, QStringLiteral("Asha Traders"));
    // Sits between the session and the backend and acts on the adding of templates, so loading the
    // team context is not disturbed.
    AnswerDroppingProxy network(QUrl(TestBackend::url()), "POST /rest/v1/tax_rates");
    Session session(owner, network.url());
    awaitTask(TeamService::loadContext(business));

    // One answer is lost before any of it arrives. The caller notices nothing: the request is sent
    // a second time and the call still returns an id.
    network.dropNextAnswers(1, AnswerDroppingProxy::Cut::BeforeTheAnswer);
    const qint64 gst18 = awaitTask(TaxService::addTaxRate(QStringLiteral("gst"), 18));
    EXPECT_EQ(network.markedRequests(), 2) << "sent again by the network layer";
    EXPECT_EQ(templates(business), 1);

    // The id is made by the caller and kept, because both presses must carry the same one to be
    // recognised as one save.
    const QString attempt = SaveAttempt::newId();
    // 100 is far more than the resends of one call, so this time no answer gets through and the
    // call has to fail, although the row is stored.
    network.dropNextAnswers(100, AnswerDroppingProxy::Cut::InsideTheAnswer);
    // The wording of the failure is left open; what matters is that the call did not succeed.
    EXPECT_NE(shownFailureOf(TaxService::addTaxRate(QStringLiteral("vat"), 5, attempt)), "(no failure)");
    // Zero ends the dropping, so the second press reaches the backend and gets its answer.
    network.dropNextAnswers(0, AnswerDroppingProxy::Cut::InsideTheAnswer);
    ASSERT_EQ(templates(business), 2) << "the template was stored";
    const qint64 vat5 = awaitTask(TaxService::addTaxRate(QStringLiteral("vat"), 5, attempt));
    // Ties the returned id to the 5% row of this business, so an answer that carried a wrong id
    // would be noticed.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM tax_rates WHERE id = $1 AND business_id = $2 AND total_rate = 5",
                                   {QByteArray::number(vat5), business.toUtf8()}),
              1);
    EXPECT_EQ(templates(business), 2);

    // No attempt is passed, so this counts as a new save, and the existing 18% template makes it a
    // duplicate.
    EXPECT_EQ(shownFailureOf(TaxService::addTaxRate(QStringLiteral("gst"), 18)), "A GST 18% template already exists.");
    EXPECT_EQ(templates(business), 2);
    EXPECT_NE(gst18, vat5);
}

TEST(TaxService, TheTaxSwitchWithAndWithoutAProfileRow)
{
    ZENTU_REQUIRE_BACKEND();
    const Person owner = Person::create();
    const QString business = createBusiness(owner, QStringLiteral("Asha Traders"));
    Session session(owner);
    awaitTask(TeamService::loadContext(business));

    EXPECT_FALSE(awaitTask(TaxPrefService::isTaxEnabled()));
    // Changed in the table, with no reload of the context in between, so the next call passes only
    // if it reads the switch from the backend again.
    TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = true WHERE business_id = $1",
                               {business.toUtf8()});
    EXPECT_TRUE(awaitTask(TaxPrefService::isTaxEnabled()));
    TestBackend::admin()->exec("DELETE FROM business_profiles WHERE business_id = $1", {business.toUtf8()});
    // A missing profile row reads as switched off and is not an error.
    EXPECT_FALSE(awaitTask(TaxPrefService::isTaxEnabled()));
}

TEST(TaxService, EveryOperationNeedsAnActiveBusiness)
{
    ZENTU_REQUIRE_BACKEND();
    // A new person without a business, so loading the context leaves none active.
    Session session(Person::create());
    awaitTask(TeamService::loadContext());
    const QString message = QStringLiteral("No active business selected");
    EXPECT_EQ(shownFailureOf(TaxService::getTaxRates()), message);
    EXPECT_EQ(shownFailureOf(TaxService::addTaxRate(QStringLiteral("gst"), 5)), message);
    // The id is arbitrary: the missing business is reported before any template matters.
    EXPECT_EQ(shownFailureOf(TaxService::deleteTaxRate(1)), message);
    EXPECT_EQ(shownFailureOf(TaxPrefService::isTaxEnabled()), message);
}
