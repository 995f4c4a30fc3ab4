// The readers of the business context, member, profile and tax template records: which value
// each field takes from a row, and which rows fail the read.
#include "models/BusinessProfile.h"
#include "models/RowRead.h"
#include "models/TaxRate.h"
#include "models/TeamContext.h"
#include "models/TeamMember.h"
#include "services/business/TaxService.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Malformed text gives a null document, whose object() is empty, so a typo in a literal reads as
// an empty row and shows up only as default values in the checks.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

TEST(TeamRecords, ContextAndAccessDefaults)
{
    // A row without a role reads as an owner, not a member, and its user id is empty; the next
    // check relies on exactly that equality.
    const TeamContext empty = TeamContext::fromMap({});
    EXPECT_EQ(empty, TeamContext::owner(QString()));
    EXPECT_TRUE(empty.isOwner());
    EXPECT_FALSE(empty.isMember());

    // The row mixes value types on purpose: a number as an id, a number among the permissions, a
    // text where a boolean belongs, and two list entries that are not maps.
    const TeamContext context = TeamContext::fromMap(json(R"({
        "role": "member", "membership_id": 41, "permissions": ["add_item", 7], "hide_sensitive_data": "true",
        "available_businesses": [{"id": 12, "name": "Asha", "status": "active"}, "text", null,
                                 {"business_id": null, "id": "b2", "business_name": "Bharat", "role": "owner",
                                  "hide_sensitive_data": true, "owner_user_id": "u9"}]})"));
    // Numbers are accepted as ids and keys and turned into text, so 41 becomes "41" and the
    // permission 7 becomes "7".
    EXPECT_EQ(context.membershipId, QStringLiteral("41"));
    EXPECT_EQ(context.permissions, (QStringList{"add_item", "7"}));
    EXPECT_FALSE(context.hideSensitiveData) << "only the boolean true hides";
    // Four entries go in: a map, a text, a null and a map. The check is an ASSERT because at(1)
    // below needs the second entry to exist.
    ASSERT_EQ(context.availableBusinesses.size(), 2) << "non-map entries are skipped";
    const BusinessAccess &first = context.availableBusinesses.at(0);
    EXPECT_EQ(first.businessId, QStringLiteral("12"));
    EXPECT_EQ(first.businessName, QStringLiteral("Asha"));
    // The entry names no role and becomes a member, while a whole context without a role becomes
    // an owner.
    EXPECT_EQ(first.role, QStringLiteral("member"));
    EXPECT_EQ(first.roleLabel(), QStringLiteral("Member"));
    const BusinessAccess &second = context.availableBusinesses.at(1);
    EXPECT_EQ(second.businessId, QStringLiteral("b2")) << "a null business_id gives way to id";
    EXPECT_TRUE(second.hideSensitiveData);
    EXPECT_EQ(second.roleLabel(), QStringLiteral("Owner"));
    EXPECT_EQ(second.ownerUserId, QStringLiteral("u9"));

    EXPECT_FALSE(context.hasPermission(QStringLiteral("create_invoice")));
    EXPECT_TRUE(context.hasPermission(QStringLiteral("add_item")));
    // Works on a copy whose only key is full_control, which grants create_invoice although that
    // key is not listed.
    TeamContext full = context;
    full.permissions = {QStringLiteral("full_control")};
    EXPECT_TRUE(full.hasPermission(QStringLiteral("create_invoice")));
}

TEST(TeamRecords, MemberRows)
{
    // 5.0 is accepted as the whole number 5, and the null flag counts as a missing one. The row
    // has no status and no user id, which is read as an invitation still open.
    const TeamMember member = TeamMember::fromMap(json(R"({"id": 5.0, "hide_sensitive_data": null,
        "permissions": ["receive_payment"], "created_at": "2026-01-02T03:04:05Z"})"));
    EXPECT_EQ(member.id, 5);
    EXPECT_FALSE(member.userId);
    EXPECT_FALSE(member.hasJoined);
    EXPECT_TRUE(member.hideSensitiveData) << "a member hides sensitive data unless told otherwise";
    EXPECT_TRUE(member.isInvited());
    EXPECT_EQ(member.permissions, QStringList{"receive_payment"});

    EXPECT_TRUE(TeamMember::fromMap(json(R"({"hide_sensitive_data": "true"})")).hideSensitiveData);
    EXPECT_FALSE(TeamMember::fromMap(json(R"({"hide_sensitive_data": false})")).hideSensitiveData);
    // A fraction is cut off, not rounded, so 9.7 gives 9. The id of a business profile is stricter
    // and throws on 7.5.
    EXPECT_EQ(TeamMember::fromMap(json(R"({"id": 9.7})")).id, 9);
    // The row has no key that says it has joined; the state follows from the user id and the
    // active status.
    EXPECT_TRUE(TeamMember::fromMap(json(R"({"user_id": "u1", "status": "active"})")).hasJoined);
    // A text is not parsed into a number, and a single key is not wrapped into a list: both wrong
    // types fail the read instead of falling back to a default.
    EXPECT_THROW(TeamMember::fromMap(json(R"({"id": "5"})")), TypeError);
    EXPECT_THROW(TeamMember::fromMap(json(R"({"permissions": "add_item"})")), TypeError);
}

TEST(TeamRecords, ParseBool)
{
    // Where the value decides, the fallback is the opposite of the expected result, so a reader
    // that ignored the value would fail. In the three rows for null and the two texts the fallback
    // decides, so both columns agree. Of the numbers here only 1 is true: 2 gives false even with
    // a fallback of true.
    const struct {
        QJsonValue value;
        bool fallback;
        bool expected;
    } cases[] = {{QJsonValue(), true, true},          {QJsonValue(true), false, true},
                 {QJsonValue(false), true, false},    {QJsonValue(1.0), false, true},
                 {QJsonValue(0), true, false},        {QJsonValue(2), true, false},
                 {QJsonValue("true"), false, false},  {QJsonValue("false"), true, true}};
    // The value is wrapped in an array for the message because a QJsonDocument holds only an array
    // or an object at its top level.
    for (const auto &c : cases)
        EXPECT_EQ(RowRead::flag(c.value, c.fallback), c.expected)
            << QJsonDocument(QJsonArray{c.value}).toJson().toStdString() << " default " << c.fallback;
}

TEST(TeamRecords, PaymentRuleOfAMember)
{
    // Full control is enough alone. Otherwise receive_payment must come with at least one of the
    // two collection views, in whatever order the keys stand; the last row has both views but may
    // not receive.
    const struct {
        QStringList permissions;
        bool canReceive;
    } cases[] = {{{"full_control"}, true},
                 {{"receive_payment"}, false},
                 {{"receive_payment", "view_assigned_collections"}, true},
                 {{"view_all_unpaid_invoices", "receive_payment"}, true},
                 {{"view_all_unpaid_invoices", "view_assigned_collections"}, false}};
    for (const auto &c : cases) {
        // Only the permissions are set, so the answer rests on the keys, with every other field at
        // its default.
        TeamMember member;
        member.permissions = c.permissions;
        EXPECT_EQ(TeamService::memberCanReceivePayments(member), c.canReceive) << c.permissions.join(',').toStdString();
    }
}

TEST(TeamRecords, NormalisationOpensAListedBusinessWithAName)
{
    const BusinessAccess memberOfA(QStringLiteral("a"), QStringLiteral("Asha"), QStringLiteral("member"),
                                   {QStringLiteral("add_item")}, true, QStringLiteral("Ravi"), QStringLiteral("ownerA"));
    // This entry carries no owner user id, which forces the fallback checked for effectiveUserId
    // below.
    const BusinessAccess ownerOfB(QStringLiteral("b"), QStringLiteral("Bharat"), QStringLiteral("owner"), {}, false,
                                  std::nullopt, std::nullopt);
    const TeamContext listed(QStringLiteral("member"), QStringLiteral("ownerA"), QStringLiteral("a"),
                             QStringLiteral("Asha"), QStringLiteral("7"), {QStringLiteral("add_item")}, true,
                             QStringLiteral("Ravi"), {memberOfA, ownerOfB});
    // The active id "a" is in the list and the name is not blank, so nothing is reopened and each
    // field stays as it was.
    EXPECT_EQ(TeamService::_normalizeContext(listed), listed);

    // Two spaces count as no name. Although "a" is still listed, the context moves to "b", which
    // stands second in the list but is the first one owned.
    TeamContext blankName = listed;
    blankName.activeBusinessName = QStringLiteral("  ");
    const TeamContext opened = TeamService::_normalizeContext(blankName);
    EXPECT_EQ(opened.activeBusinessId, QStringLiteral("b")) << "the first owned business";
    EXPECT_EQ(opened.role, QStringLiteral("owner"));
    EXPECT_EQ(opened.effectiveUserId, QStringLiteral("ownerA")) << "no owner id listed: the context's own";
    // The member name and the membership id keep the values the context had before "b" was opened.
    EXPECT_EQ(opened.memberName, QStringLiteral("Ravi"));
    EXPECT_EQ(opened.membershipId, QStringLiteral("7"));

    // Here the name is filled in but the id "gone" is not in the list. The role, user id and hide
    // flag all start out different from those of memberOfA, so the checks below prove that they
    // come from the entry.
    TeamContext unlisted(QStringLiteral("owner"), QStringLiteral("u"), QStringLiteral("gone"), QStringLiteral("Gone"),
                         std::nullopt, {}, false, std::nullopt, {memberOfA});
    const TeamContext first = TeamService::_normalizeContext(unlisted);
    EXPECT_EQ(first.activeBusinessId, QStringLiteral("a")) << "no owned business: the first";
    EXPECT_EQ(first.role, QStringLiteral("member"));
    EXPECT_EQ(first.effectiveUserId, QStringLiteral("ownerA"));
    EXPECT_TRUE(first.hideSensitiveData);

    // A context built from a user id alone comes back unchanged, so normalising does not invent a
    // business.
    const TeamContext none = TeamContext::owner(QStringLiteral("u"));
    EXPECT_EQ(TeamService::_normalizeContext(none), none);
}

TEST(ProfileRecord, ReadingRules)
{
    const BusinessProfile defaults = BusinessProfile::fromMap({});
    EXPECT_EQ(defaults, BusinessProfile());
    EXPECT_EQ(defaults.gstInvoicePrefix, QStringLiteral("TAX"));
    EXPECT_TRUE(defaults.useSystemGeneratedInvoiceNote);

    // The row has no key for a GST series, so all three GST values must come from the general
    // ones: without that step the prefix would be the default "TAX" instead of "INV".
    const BusinessProfile old = BusinessProfile::fromMap(json(R"({"id": 7, "invoice_prefix": "INV",
        "invoice_start_number": 5.9, "invoice_current_number": 12, "phone": 9876543210,
        "use_system_generated_invoice_note": 0, "tax_system_enabled": "yes"})"));
    EXPECT_EQ(old.gstInvoicePrefix, QStringLiteral("INV")) << "the general series stands in for the GST series";
    // 5.9 is cut to 5, and the GST start number gets the same 5.
    EXPECT_EQ(old.invoiceStartNumber, 5);
    EXPECT_EQ(old.gstInvoiceStartNumber, 5);
    EXPECT_EQ(old.gstInvoiceCurrentNumber, 12);
    // The number is too large for 32 bits and must still come out with every digit, not in
    // exponent form.
    EXPECT_EQ(old.phone, QStringLiteral("9876543210"));
    EXPECT_FALSE(old.useSystemGeneratedInvoiceNote);
    EXPECT_FALSE(old.taxSystemEnabled) << "a text gives the default";
    // The default of this flag is true, so the text "no" leaves the note switched on.
    EXPECT_TRUE(BusinessProfile::fromMap(json(R"({"use_system_generated_invoice_note": "no"})"))
                    .useSystemGeneratedInvoiceNote);

    // A start number may have a fraction, as 5.9 above, but may not be a text; an id may be
    // neither a text nor a fraction.
    EXPECT_THROW(BusinessProfile::fromMap(json(R"({"quotation_start_number": "3"})")), TypeError);
    EXPECT_THROW(BusinessProfile::fromMap(json(R"({"id": 7.5})")), TypeError);
    EXPECT_THROW(BusinessProfile::fromMap(json(R"({"id": "7"})")), TypeError);

    // The map leaves out both ids, so reading it back gives a profile without them. The size is
    // pinned: a key added to or taken from toMap() must change this count too.
    const QJsonObject map = old.toMap();
    EXPECT_EQ(map.size(), 39);
    EXPECT_FALSE(map.contains("id"));
    EXPECT_FALSE(map.contains("business_id"));
    EXPECT_TRUE(map.value("invoice_start_number").isDouble());
    EXPECT_EQ(BusinessProfile::fromMap(map).invoicePrefix, QStringLiteral("INV"));

    // Only the tax switch changes in the copy. It was false in the old profile, so setting it back
    // to false must give an equal record, which shows that no other field was lost.
    const BusinessProfile switched = old.copyWith(true);
    EXPECT_EQ(switched.id, 7);
    EXPECT_TRUE(switched.taxSystemEnabled);
    EXPECT_EQ(switched.copyWith(false), old);
}

TEST(TaxRecord, ReadingRulesAndTemplates)
{
    // The missing category becomes "gst" and the null VAT rate becomes 0.
    const TaxRate rate = TaxRate::fromMap(json(R"({"id": 3, "name": "GST 5%", "total_rate": 5, "vat_rate": null})"));
    EXPECT_EQ(rate.taxCategory, QStringLiteral("gst"));
    EXPECT_EQ(rate.vatRate, 0);
    EXPECT_EQ(rate.totalRate, 5);
    EXPECT_FALSE(rate.toMap().contains("id"));
    EXPECT_EQ(rate.toMap().size(), 7);
    // Each row breaks the type of one field. A number is not turned into a text here, unlike the
    // phone number of a profile.
    for (const char *bad : {R"({"total_rate": "5"})", R"({"id": 2.5})", R"({"name": 5})", R"({"tax_category": true})"})
        EXPECT_THROW(TaxRate::fromMap(json(bad)), TypeError) << bad;

    // Whole rates show no decimals and the others only as many as they need, up to three in these
    // rows. 2.55 has no exact binary form, unlike 2.5 or 0.125, and comes out with three decimals
    // as "2.550".
    const struct {
        double rate;
        const char *text;
    } texts[] = {{18, "18"}, {0, "0"}, {2.5, "2.5"}, {0.25, "0.25"}, {0.125, "0.125"}, {2.55, "2.550"}};
    for (const auto &t : texts)
        EXPECT_EQ(TaxService::_rateText(t.rate), QString::fromLatin1(t.text)) << t.rate;

    // The rate is split in halves for CGST and SGST, 9 and 9, while IGST carries the full 18, so
    // the two halves together equal IGST.
    const TaxRate gst = TaxService::_templateFor(QStringLiteral("gst"), 18);
    EXPECT_EQ(gst.name, QStringLiteral("GST 18%"));
    EXPECT_EQ(std::tuple(gst.totalRate, gst.cgstRate, gst.sgstRate, gst.igstRate, gst.vatRate),
              std::tuple(18.0, 9.0, 9.0, 18.0, 0.0));
    // A VAT template puts the whole rate into vatRate and leaves the three GST parts at 0.
    const TaxRate vat = TaxService::_templateFor(QStringLiteral("vat"), 2.5);
    EXPECT_EQ(vat.name, QStringLiteral("VAT 2.5%"));
    EXPECT_EQ(std::tuple(vat.totalRate, vat.cgstRate, vat.sgstRate, vat.igstRate, vat.vatRate),
              std::tuple(2.5, 0.0, 0.0, 0.0, 2.5));
}
