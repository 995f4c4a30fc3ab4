// The business profile of the active business against the local backend: the merge with the
// business's own row, saving, and the signature and stamp uploads.
#include "BusinessWorld.h"
#include "TaskFailure.h"
#include "team/TeamTestSupport.h"
#include "TestBackend.h"
#include "TestHttp.h"
#include "services/business/BusinessProfileAssetService.h"
#include "services/business/BusinessProfileService.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Goes through the admin connection rather than the signed-in session, so a test can put a row
// into a state the services would not write themselves.
void exec(const QByteArray &sql, const QList<PgParam> &params)
{
    TestBackend::admin()->exec(sql, params);
}

// Members are initialised in declaration order, so owner must stay above id: createBusiness needs
// the finished person. Each instance brings its own owner, so two of them are two businesses of
// two different people.
struct OwnedBusiness {
    Person owner = Person::create();
    QString id = createBusiness(owner, QStringLiteral("Asha Traders"));
};

} // namespace

// The two rows are given blank, padded and conflicting values so that each identity field takes a
// different branch of the merge. The name is blank in the profile and comes from the business row,
// the phone is set in both and comes from the profile, and the GST number is set here only on the
// business row.
TEST(BusinessProfileService, IdentityComesFromTheProfileElseTheBusinessRow)
{
    ZENTU_REQUIRE_BACKEND();
    const OwnedBusiness b;
    exec("UPDATE business_profiles SET business_name = '   ', phone = ' 98400 12345 ', state = 'Kerala', "
         "invoice_prefix = '  AT-  ', tax_system_enabled = true WHERE business_id = $1",
         {b.id.toUtf8()});
    exec("UPDATE businesses SET business_name = '  Asha Traders Pvt  ', phone = '111', gst_number = ' 32ABCDE1234F1Z5 ' "
         "WHERE id = $1",
         {b.id.toUtf8()});
    Session session(b.owner);
    // The profile service takes no business id; it works on the business that TeamService has made
    // active, so the context must be loaded before the first call.
    awaitTask(TeamService::loadContext(b.id));

    const BusinessProfile profile = awaitTask(BusinessProfileService::getProfile());
    EXPECT_TRUE(profile.id);
    EXPECT_EQ(profile.businessName, QStringLiteral("Asha Traders Pvt")) << "a blank profile value gives way";
    EXPECT_EQ(profile.phone, QStringLiteral("98400 12345")) << "the profile's own value wins, trimmed";
    EXPECT_EQ(profile.gstNumber, QStringLiteral("32ABCDE1234F1Z5"));
    EXPECT_EQ(profile.state, QStringLiteral("Kerala"));
    EXPECT_EQ(profile.invoicePrefix, QStringLiteral("  AT-  ")) << "only the identity texts are trimmed";
    EXPECT_TRUE(profile.taxSystemEnabled);
    // Neither update above sets this field, so the merge has to leave it as it was.
    EXPECT_EQ(profile.quotationPrefix, QStringLiteral("QT"));

    // Without a profile row: the identity of the business row, every other field at its default;
    // saving inserts the row for this business.
    exec("DELETE FROM business_profiles WHERE business_id = $1", {b.id.toUtf8()});
    // With the profile row gone, the phone '111' that its value was hiding comes through, and the
    // tax switch drops from true back to false.
    BusinessProfile missing = awaitTask(BusinessProfileService::getProfile());
    // An empty id is how a caller can tell that no profile row exists yet.
    EXPECT_FALSE(missing.id);
    EXPECT_EQ(missing.businessName, QStringLiteral("Asha Traders Pvt"));
    EXPECT_EQ(missing.phone, QStringLiteral("111"));
    EXPECT_FALSE(missing.taxSystemEnabled);
    missing.upiId = QStringLiteral("asha@upi");
    awaitTask(BusinessProfileService::saveProfile(missing));
    // Matching on user_id as well shows that the inserted row carries the owner, although the test
    // never fills that in on the profile.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_profiles WHERE business_id = $1 AND user_id = $2 "
                                   "AND upi_id = 'asha@upi'",
                                   {b.id.toUtf8(), b.owner.id.toUtf8()}),
              1);
}

// Reads the profile, changes four fields and saves it, then repeats the save as a member with too
// few rights. The rows are counted directly in the database, so a save that merely reports success
// would not pass.
TEST(BusinessProfileService, SavingWritesTheRowOfTheActiveBusiness)
{
    ZENTU_REQUIRE_BACKEND();
    const OwnedBusiness b, other;
    Session session(b.owner);
    awaitTask(TeamService::loadContext(b.id));

    BusinessProfile profile = awaitTask(BusinessProfileService::getProfile());
    profile.ownerName = QStringLiteral("Asha Menon");
    profile.termsAndConditions = QStringLiteral("Goods once sold are not taken back.");
    profile.quotationPrefix = QStringLiteral("Q");
    profile.signatureMode = QStringLiteral("upload");
    awaitTask(BusinessProfileService::saveProfile(profile));

    const BusinessProfile saved = awaitTask(BusinessProfileService::getProfile());
    // Compares the whole profile, so the id and the fields left alone must survive the round trip
    // as well as the four that were changed.
    EXPECT_EQ(saved, profile);
    // The other business already has a profile row with an empty owner name; a save that was not
    // limited to the active business would change it and bring this count to 0.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_profiles WHERE business_id = $1 AND owner_name = ''",
                                   {other.id.toUtf8()}),
              1)
        << "another business's row is untouched";

    // A member without full control is refused by the backend; the save does not pass for one.
    const Person member = Person::create();
    // The member gets one ordinary permission, which makes the business loadable for them without
    // giving them control of its profile.
    joinBusiness(b.owner, b.id, member, {QStringLiteral("add_item")});
    Session memberSession(member);
    // Loaded again for the member, because the context read earlier belongs to the owner.
    awaitTask(TeamService::loadContext(b.id));
    profile.ownerName = QStringLiteral("Someone Else");
    EXPECT_EQ(shownFailureOf(BusinessProfileService::saveProfile(profile)),
              QStringLiteral("You are not allowed to change this business profile"));
    // Looks for the owner name from the first save, so it fails both when the refused save got
    // through and when it damaged the row.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_profiles WHERE business_id = $1 "
                                   "AND owner_name = 'Asha Menon'",
                                   {b.id.toUtf8()}),
              1);
}

TEST(BusinessProfileService, WithoutAnActiveBusinessNothingIsReadOrWritten)
{
    ZENTU_REQUIRE_BACKEND();
    const Person loner = Person::create();
    Session session(loner);
    awaitTask(TeamService::loadContext());
    // Everything below depends on this, so the test stops here if a business turned out to be
    // active.
    ASSERT_TRUE(TeamService::activeBusinessId().isEmpty());

    // Reading without a business answers a default profile, while saving without one fails with a
    // message.
    EXPECT_EQ(awaitTask(BusinessProfileService::getProfile()), BusinessProfile());
    EXPECT_EQ(shownFailureOf(BusinessProfileService::saveProfile(BusinessProfile())),
              QStringLiteral("No active business selected"));
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_profiles WHERE user_id = $1", {loner.id.toUtf8()}), 0);
    // The path does not exist either, yet the failure is about the business: that check comes
    // before the file is looked at.
    EXPECT_EQ(shownFailureOf(BusinessProfileAssetService::uploadStamp(QStringLiteral("/nonexistent.png"))),
              QStringLiteral("Active business not found"));
}

TEST(BusinessProfileAssetService, UploadsUnderTheBusinessAndAnswersThePublicAddress)
{
    ZENTU_REQUIRE_BACKEND();
    const OwnedBusiness b;
    Session session(b.owner);
    awaitTask(TeamService::loadContext(b.id));

    QTemporaryDir dir;
    // The upper-case extension is deliberate; the address is expected to end in ".jpg".
    const QString path = dir.filePath(QStringLiteral("stamp.JPG"));
    const QByteArray bytes = QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg", 24);
    {
        // The inner scope closes the file, which flushes the bytes to disk before the upload reads
        // them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString url = awaitTask(BusinessProfileAssetService::uploadStamp(path));
    // The digits in the object name are chosen during the upload, so they are matched by pattern.
    // The pattern is tied to the end but not to the start, because the backend's own address comes
    // first.
    const QRegularExpression shape(QStringLiteral("/storage/v1/object/public/user-assets/%1/stamp/stamp_\\d+\\.jpg$")
                                       .arg(b.id));
    EXPECT_TRUE(shape.match(url).hasMatch()) << url.toStdString();
    // TestHttp is given a path, so the backend's address is cut off the front of the returned one.
    const TestReply fetched = TestHttp().get(url.mid(TestBackend::url().size()));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, bytes);

    EXPECT_EQ(shownFailureOf(BusinessProfileAssetService::uploadSignature(dir.filePath(QStringLiteral("gone.png")))),
              QStringLiteral("Signature file not found"));
    // A directory exists on disk but is not a file, so it gets the same answer as a missing path.
    EXPECT_EQ(shownFailureOf(BusinessProfileAssetService::uploadStamp(dir.path())),
              QStringLiteral("Stamp file not found"));
}

// The extension is taken from the last path segment and lower-cased, with "png" when there is
// none. A dot in a directory name does not count: "/home/a.b/sign" gives "png", not "b/sign", so
// no slash can slip into the object name.
TEST(BusinessProfileAssetService, ObjectNamesTakeOnlyTheFilesOwnExtension)
{
    const struct {
        const char *path;
        const char *extension;
    } cases[] = {{"/home/a/stamp.JPG", "jpg"},   {"/home/a/sign.", "png"},      {"/home/a/sign", "png"},
                 {"/home/a.b/sign", "png"},      {"C:\\Users\\a\\s.jpeg", "jpeg"}, {"/tmp/x.p/ng", "png"},
                 {"/tmp/evil.png/..", "png"}};
    for (const auto &c : cases)
        EXPECT_EQ(BusinessProfileAssetService::_extension(QString::fromUtf8(c.path)), QString::fromLatin1(c.extension))
            << c.path;
    // The name is built as business, kind, then kind, underscore, milliseconds and extension, so
    // the kind appears twice: once as the folder and once in the file name.
    EXPECT_EQ(BusinessProfileAssetService::_objectName("b1", "signature", 1700000000123, "/x/sig.PNG"),
              QStringLiteral("b1/signature/signature_1700000000123.png"));
}
