// The business profile screen against the local backend: what a save writes, and what it
// leaves alone; the copy of the business the online store's public page shows; the drawn
// signature's image.
#include "BusinessWorld.h"
#include "WidgetTest.h"
#include "WorkspaceFixture.h"
#include "screens/business/BusinessProfileScreen.h"
#include "screens/business/NumberingSeries.h"
#include "screens/business/SignatureDrawScreen.h"
#include "services/team/TeamService.h"
#include "TestHttp.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <tuple>

namespace {

// Gives each test its own owner account and remembers the id of the business made by open, which
// column uses to find the profile row. A test that skips open has to sign in and create the
// business itself.
class ProfileScreen : public WorkspaceFixture {
protected:
    // Signs the owner in, creates the business and shows its profile as the only page. It returns
    // after the load has ended, because text typed earlier could be overwritten when the stored
    // values arrive. The check is an EXPECT since gtest's fatal assertions cannot be used in a
    // function that returns a value.
    BusinessProfileScreen *open(const QString &businessName)
    {
        signIn(owner);
        businessId = createBusiness(businessName);
        auto *screen = new BusinessProfileScreen;
        Navigator::replaceStack(screen);
        waitUntil([&] { return !screen->isLoading(); }, 20000);
        EXPECT_FALSE(screen->isLoading());
        return screen;
    }

    QString column(const QString &name)
    {
        // Reads the stored row through the admin connection, not what the form shows. A column
        // name cannot be a bound parameter, so it is joined into the SQL and must be a plain name
        // from the test. The cast to text makes a boolean read "true" and not "t". A missing row
        // gives "(no row)", so a check for an empty value cannot pass just because the row is
        // absent.
        const PgResult row = TestBackend::admin()->exec(
            "SELECT " + name.toUtf8() + "::text FROM business_profiles WHERE business_id = $1", {businessId.toUtf8()});
        return row.rows() ? row.text(0, 0) : QStringLiteral("(no row)");
    }

    static void chooseState(QWidget *screen, const QString &state)
    {
        // A failed assertion leaves only this helper, not the test that called it. The signal is
        // emitted by hand because setCurrentText does not send activated.
        auto *picker = screen->findChild<QComboBox *>("statePicker");
        ASSERT_TRUE(picker);
        picker->setCurrentText(state);
        Q_EMIT picker->activated(picker->currentIndex());
    }

    static QString shown(QWidget *screen, const char *name)
    {
        auto *label = screen->findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("(none)");
    }

    // gtest builds a new fixture object for each test, so this initialiser makes a separate
    // account every time.
    TestUser owner = newUser(QStringLiteral("profile"));
    QString businessId;
};

} // namespace

TEST_F(ProfileScreen, ASaveWritesWhatWasChangedAndLeavesWhatOthersChanged)
{
    BusinessProfileScreen *screen = open(QStringLiteral("Asha Traders"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(shown(screen, "introLine"), "Complete required fields first to unlock tax system properly.");

    // Meanwhile an invoice raises a counter and the owner turns taxes on in another window.
    TestBackend::admin()->exec("UPDATE business_profiles SET non_gst_invoice_current_number = 41, quotation_current_number = 9, "
                               "tax_system_enabled = true WHERE business_id = $1",
                               {businessId.toUtf8()});

    type(screen, "phone", "98400 12345");
    type(screen, "email", "asha@example.in");
    type(screen, "address", "12 MG Road, Kochi");
    // The state is still not chosen, so this save must be refused although every other required
    // field is filled.
    click(screen, "saveButton");
    EXPECT_EQ(barText(), "Please fill all required fields: Business Name, Phone, Email, Address, and State.");
    EXPECT_EQ(column("phone"), QString()) << "a refused save writes nothing";

    chooseState(screen, "Kerala");
    // A series number that is not a whole number is said and nothing is saved, never read as 1.
    for (const auto &[field, typed, message] :
         {std::tuple{"quotation_start_number", "abc-5", "Starting Number must be a whole number of 1 or more."},
          std::tuple{"quotation_start_number", "0", "Starting Number must be a whole number of 1 or more."},
          std::tuple{"quotation_current_number", "-5", "Current Quotation Number must be a whole number of 0 or more."},
          std::tuple{"non_gst_invoice_start_number", "99999999999999999999",
                     "Starting Number must be a whole number of 1 or more."}}) {
        // The old text is put back at the end of each round, so only one field is wrong at a time
        // and the valid save further down is not blocked. The twenty-digit value does not fit a
        // 64-bit integer, so it covers overflow as well as text, zero and negative numbers.
        const QString before = child<QLineEdit>(screen, field)->text();
        type(screen, field, typed);
        MessageBar::clear(&*host);
        click(screen, "saveButton");
        // The message is read without waiting, so the refusal must come straight from the click
        // and not after a backend call.
        EXPECT_EQ(barText(), QString::fromUtf8(message)) << field << " " << typed;
        EXPECT_EQ(column("phone"), QString()) << "a refused save writes nothing";
        type(screen, field, before);
    }
    type(screen, "gst_number", " 32ABCDE1234F1Z5 ");
    // The line changes while the form is being edited: every save so far was refused, so nothing
    // typed here has been stored yet.
    EXPECT_EQ(shown(screen, "introLine"),
              "Manage business identity, invoice details, bank details, and signature/stamp preferences.");
    type(screen, "non_gst_invoice_prefix", "INV/25-26/");
    type(screen, "quotation_prefix", "  ");
    type(screen, "quotation_start_number", "501");
    // The prefix holds only blanks, so the preview falls back to QT, and the start number 501 is
    // padded to four digits: "QT-0501".
    EXPECT_EQ(shown(screen, "quotationPreview"), "QT-0501");
    // The typed prefix already ends in a slash and the preview adds its own separator, which gives
    // the double slash. The prefix is kept as typed, and the stored value checked below has its
    // single slash.
    EXPECT_TRUE(shown(screen, "nonGstPreview").startsWith("INV/25-26//")) << shown(screen, "nonGstPreview").toStdString();
    type(screen, "upi_id", "asha@upi");
    click(screen, "saveButton");
    WAIT_EQ(barText(), QStringLiteral("Business profile saved successfully"), 20000);

    EXPECT_EQ(column("phone"), "98400 12345");
    EXPECT_EQ(column("state"), "Kerala");
    EXPECT_EQ(column("gst_number"), "32ABCDE1234F1Z5");
    EXPECT_EQ(column("upi_id"), "asha@upi");
    EXPECT_EQ(column("non_gst_invoice_prefix"), "INV/25-26/");
    EXPECT_EQ(column("quotation_prefix"), "QT") << "a blank prefix is stored as the default";
    EXPECT_EQ(column("quotation_start_number"), "501");
    // The form was loaded before the counters were set to 41 and 9. A save that wrote every field
    // would put the older numbers back, so only changed fields may be sent.
    EXPECT_EQ(column("non_gst_invoice_current_number"), "41") << "a counter raised meanwhile is not lowered";
    EXPECT_EQ(column("quotation_current_number"), "9");
    EXPECT_EQ(column("tax_system_enabled"), "true") << "the tax switch is not this screen's to write";
    // Nobody typed a financial year, so the save must have filled in the default for today's date.
    EXPECT_EQ(column("non_gst_invoice_financial_year"), NumberingSeries::defaultFinancialYear(QDate::currentDate()));
    EXPECT_EQ(child<QLineEdit>(screen, "quotation_prefix")->text(), "QT") << "fields show what was stored";

    // A second save with nothing changed sends nothing, so a later counter stays too.
    TestBackend::admin()->exec("UPDATE business_profiles SET quotation_current_number = 600 WHERE business_id = $1",
                               {businessId.toUtf8()});
    // The next save ends with the same words as the last one. Without this the wait would be met
    // at once by the old message, and the column could be read before the save had finished.
    MessageBar::clear(&*host);
    click(screen, "saveButton");
    WAIT_EQ(barText(), QStringLiteral("Business profile saved successfully"), 20000);
    EXPECT_EQ(column("quotation_current_number"), "600");

    // Renamed here, the business is renamed everywhere: its row, the signed-in context that the
    // sidebar and switcher read, and the frame is told.
    int renamed = 0;
    // The callback is set only now, after two saves, so the count of one belongs to the rename
    // alone.
    screen->setOnRenamed([&] { ++renamed; });
    type(screen, "business_name", "Asha Traders & Sons");
    MessageBar::clear(&*host);
    click(screen, "saveButton");
    WAIT_EQ(barText(), QStringLiteral("Business profile saved successfully"), 20000);
    EXPECT_EQ(renamed, 1);
    EXPECT_EQ(TeamService::currentContext()->activeBusinessName, "Asha Traders & Sons");
    // This reads the businesses table, which is separate from the profile row that column looks
    // at, so the new name must reach both.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1 AND name = 'Asha Traders & Sons'",
                                   {businessId.toUtf8()}),
              1);
}

// Each save refreshes the business as the online store's public page shows it, and the first one
// readies that page's row. A copy that fails is said, and the profile stays saved.
TEST_F(ProfileScreen, ASaveRefreshesTheStorefrontCopyAndSaysWhenItCannot)
{
    BusinessProfileScreen *screen = open(QStringLiteral("Asha Traders"));
    ASSERT_FALSE(HasFatalFailure());
    auto db = TestBackend::admin();
    // Returns the linked business id, the slug and the sync stamp, parted by blanks so that the
    // test can split them. An unset value becomes "-", because in SQL joining text with a null
    // makes the whole result null.
    const auto storeSettings = [&] {
        const PgResult row = db->exec("SELECT coalesce(business_remote_id, '-') || ' ' || coalesce(catalogue_slug, '-') || ' '"
                                      " || coalesce(last_items_sync, '-') FROM catalogue_sync_meta WHERE business_id = $1",
                                      {businessId.toUtf8()});
        return row.rows() ? row.text(0, 0) : QStringLiteral("(no row)");
    };
    // What the public site reads of the business, once its store is on.
    const auto publicRow = [&] {
        // Asks the REST endpoint instead of the database connection, as the public page would.
        // Anything other than exactly one row gives "(not public)", and that includes an error
        // answer, since a JSON object read as an array is empty.
        const QJsonArray rows = TestHttp()
                                    .get("/rest/v1/businesses?select=business_name,owner_name,phone,email,address,state,"
                                         "gst_number&id=eq." + businessId)
                                    .json().array();
        if (rows.size() != 1)
            return QStringLiteral("(not public)");
        QStringList values;
        // A value that is null or absent becomes an empty string. That is why the first expected
        // line below ends in a bare separator: no GST number has been entered yet.
        for (const char *key : {"business_name", "owner_name", "phone", "email", "address", "state", "gst_number"})
            values << rows[0].toObject().value(key).toString();
        return values.join(" | ");
    };
    EXPECT_EQ(storeSettings(), "(no row)");

    type(screen, "owner_name", " Asha Nair ");
    type(screen, "phone", "98400 12345");
    type(screen, "email", "asha@example.in");
    type(screen, "address", "12 MG Road, Kochi");
    chooseState(screen, "Kerala");
    click(screen, "saveButton");
    WAIT_EQ(barText(), QStringLiteral("Business profile saved successfully"), 20000);
    const QStringList prepared = storeSettings().split(' ');
    ASSERT_EQ(prepared.size(), 3) << storeSettings().toStdString();
    EXPECT_EQ(prepared[0], businessId) << "the first save readied the storefront row";
    // Only the start of the slug is fixed by the business name: "Asha Traders" gives
    // "asha-traders-", and what follows is left open.
    EXPECT_TRUE(prepared[1].startsWith("asha-traders-")) << prepared[1].toStdString();
    EXPECT_NE(prepared[2], "-");

    // The store is switched on directly in the database, because the public query is expected to
    // show the business only once that is done.
    db->exec("UPDATE businesses SET storefront_enabled = true WHERE id = $1", {businessId.toUtf8()});
    EXPECT_EQ(publicRow(), "Asha Traders | Asha Nair | 98400 12345 | asha@example.in | 12 MG Road, Kochi | Kerala | ");

    type(screen, "phone", "98400 99999");
    type(screen, "gst_number", "32ABCDE1234F1Z5");
    MessageBar::clear(&*host);
    click(screen, "saveButton");
    WAIT_EQ(barText(), QStringLiteral("Business profile saved successfully"), 20000);
    // The public row is read as soon as the success message appears, so the copy must be written
    // before the screen reports success.
    EXPECT_EQ(publicRow(),
              "Asha Traders | Asha Nair | 98400 99999 | asha@example.in | 12 MG Road, Kochi | Kerala | 32ABCDE1234F1Z5");
    EXPECT_EQ(storeSettings().section(' ', 0, 1), prepared[0] + ' ' + prepared[1]) << "the slug is made once";
    // The stamps are compared as text, which follows time only while both are written in the same
    // sortable format.
    EXPECT_GT(storeSettings().section(' ', 2), prepared[2]) << "the copy is stamped";

    // The store's copy cannot be written (its row is not this business's): said, profile kept.
    db->exec("UPDATE catalogue_sync_meta SET business_remote_id = 'not-a-business' WHERE business_id = $1",
             {businessId.toUtf8()});
    type(screen, "phone", "98400 00000");
    MessageBar::clear(&*host);
    click(screen, "saveButton");
    // Only the beginning is compared, since the reason after the colon comes from the failure
    // itself. The two checks that follow show the split result: the profile has the number ending
    // in 00000 while the public copy still has 99999.
    WAIT_UNTIL(barText().startsWith("Business profile saved, but the online store still shows the old details: "), 20000);
    EXPECT_EQ(column("phone"), "98400 00000");
    EXPECT_TRUE(publicRow().contains("98400 99999"));
}

// A profile that cannot be read says so with a retry; right after a business was created the
// page also offers the way on to the workspace, and never a way back to the creation step.
TEST_F(ProfileScreen, AFailedLoadOffersRetryAndInOnboardingTheWayOn)
{
    const struct {
        const char *name;
        bool onboarding;
    } cases[] = {{"in settings", false}, {"right after creating the business", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The business is made through the app's API; the profile read goes to an unreachable backend.
        signIn(owner, QStringLiteral("http://127.0.0.1:9"));
        createBusiness(QStringLiteral("Chai Point"));
        // The flag is the only difference between the two cases. It decides whether the way on and
        // the page's own bar are shown, while the failure text and the retry button are expected
        // in both.
        auto *screen = new BusinessProfileScreen(c.onboarding);
        Navigator::replaceStack(screen);
        WAIT_UNTIL(!screen->isLoading(), 20000);
        settleEvents();
        auto *failure = child<QWidget>(screen, "loadFailurePage");
        ASSERT_NE(failure, nullptr);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_TRUE(shown(screen, "loadFailureText").startsWith("Failed to load business profile: "))
            << shown(screen, "loadFailureText").toStdString();
        EXPECT_TRUE(child<QWidget>(failure, "retryButton")->isVisible());
        auto *onward = child<QWidget>(failure, "continueLaterButton");
        // A button that is absent and one that is hidden count the same here: neither offers the
        // way on.
        EXPECT_EQ(onward && onward->isVisible(), c.onboarding);
        auto *back = child<QWidget>(screen, "backButton");
        EXPECT_FALSE(back && back->isVisible());
        EXPECT_EQ(child<QWidget>(screen, "appBar")->isVisible(), c.onboarding) << "in settings the page has no bar of its own";
    }
}

TEST_F(ProfileScreen, ADrawnSignatureIsUploadedAtSaveAndStoredWithItsMode)
{
    BusinessProfileScreen *screen = open(QStringLiteral("Verma Hardware"));
    ASSERT_FALSE(HasFatalFailure());
    // The required fields are filled directly in the database, so that the later save is not
    // refused and the test can deal with the signature alone.
    TestBackend::admin()->exec("UPDATE business_profiles SET phone = '1', email = 'v@example.in', address = 'Pune', "
                               "state = 'Maharashtra' WHERE business_id = $1",
                               {businessId.toUtf8()});
    // Reopened so the form holds the completed profile.
    screen = new BusinessProfileScreen;
    Navigator::replaceStack(screen);
    WAIT_UNTIL(!screen->isLoading(), 20000);

    auto *mode = screen->findChild<QComboBox *>("signatureModePicker");
    // The entry is found by its data key and not by its label, so a change of wording does not
    // break the test.
    mode->setCurrentIndex(mode->findData("draw"));
    Q_EMIT mode->activated(mode->currentIndex());
    click(screen, "drawSignatureButton");
    auto *pad = qobject_cast<SignatureDrawScreen *>(Navigator::top());
    ASSERT_TRUE(pad);
    QWidget *surface = pad->findChild<QWidget *>("signaturePad");
    // The pad must be laid out before the mouse events, whose positions are relative to it.
    settleEvents();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseMove(surface, QPoint(120, 80));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(120, 80));
    click(pad, "saveSignatureButton");
    // The drawing reaches the profile only after the pad has closed and its result has been handed
    // back, so both conditions are waited for.
    WAIT_UNTIL(Navigator::top() == screen && !screen->signatureImage().isEmpty(), 5000);
    const QString local = screen->signatureImage();
    // At this point the signature is a file on this device. The upload belongs to the save, after
    // which the same getter must return the stored address.
    EXPECT_TRUE(QFile::exists(local)) << local.toStdString();

    // Mode "none" still keeps and uploads the drawing.
    mode->setCurrentIndex(mode->findData("none"));
    Q_EMIT mode->activated(mode->currentIndex());
    click(screen, "saveButton");
    WAIT_EQ(barText(), QStringLiteral("Business profile saved successfully"), 20000);
    EXPECT_EQ(column("signature_mode"), "none");
    const QString stored = column("signature_url");
    EXPECT_TRUE(stored.startsWith("http")) << stored.toStdString();
    EXPECT_TRUE(stored.contains(businessId)) << "stored under the business";
    EXPECT_EQ(screen->signatureImage(), stored);
    // Counts the uploaded objects under this business's signature folder, where exactly one is
    // expected. Looking in storage itself shows that the address in the profile is backed by a
    // real upload.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM storage.objects WHERE bucket_id = 'user-assets' AND name LIKE $1",
                                   {(businessId + "/signature/%").toUtf8()}),
              1);
    // Deletes the local drawing so that the test leaves no file behind. This is done only after
    // the save, which needs the file for the upload.
    QFile::remove(local);

    click(screen, "removeSignatureButton");
    click(screen, "saveButton");
    // Waits on the column and not on the message, because the bar may still show the success text
    // of the save before. Removing the signature changes the stored value only when the profile is
    // saved.
    WAIT_UNTIL(column("signature_url").isEmpty(), 20000);
}

TEST(SignatureImage, OnlyTheStrokesOnTransparentTrimmedToThem)
{
    // An empty entry marks where the pen was lifted. This makes a horizontal stroke 60 long, a
    // vertical one 30 long and a single point at (300,300), which has no line but still stretches
    // the bounds.
    SignatureDrawScreen::Points points{QPointF(100, 50), QPointF(160, 50), std::nullopt, QPointF(100, 90), QPointF(100, 120),
                                       std::nullopt, QPointF(300, 300)};
    const QImage image = SignatureDrawScreen::renderStrokes(points);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.hasAlphaChannel());
    // Bounds of the positions (100..300 by 50..300) plus the pen's half width: nothing of the pad.
    EXPECT_LE(image.width(), 200 + 6);
    EXPECT_GE(image.width(), 200);
    EXPECT_LE(image.height(), 250 + 6);
    // The bottom left corner lies near (100,300) on the pad, well below the vertical stroke that
    // ends at 120, and the middle of the image lies near (200,175). Neither is touched by ink.
    EXPECT_EQ(qAlpha(image.pixel(0, image.height() - 1)), 0) << "transparent outside the strokes";
    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0);
    // Counts the pixels in one row that are nearly opaque and dark. The stroke is 60 long, so
    // asking for more than 50 leaves room for soft or rounded ends.
    int inked = 0;
    for (int x = 0; x < image.width(); ++x)
        inked += qAlpha(image.pixel(x, 2)) > 200 && qGray(image.pixel(x, 2)) < 60; // y 50 is row 2.5
    // The check after this one looks at (130,70), the midpoint of a line from (160,50) to
    // (100,90). The image starts at about (98,48) on the pad, so that point is pixel (32,22), and
    // ink there would mean the strokes had been joined.
    EXPECT_GT(inked, 50) << "the first stroke is black ink along its row";
    // The two strokes are never joined: the gap between (160,50) and (100,90) stays clear.
    EXPECT_EQ(qAlpha(image.pixel(130 - 98, 70 - 48)), 0);
    // A list with nothing but a pen lift has no positions and so no bounds, and the result is a
    // null image.
    EXPECT_TRUE(SignatureDrawScreen::renderStrokes({std::nullopt}).isNull());
}

TEST(SignatureImage, SavingWritesThePngIntoTheDocumentsFolder)
{
    // The documents folder of a home of its own, given back afterwards.
    QTemporaryDir home;
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    // Locals are destroyed in reverse order: the host goes first, then HOME is put back, and the
    // temporary folder is removed last. The guard also runs when an assertion ends the test early.
    const auto restore = qScopeGuard([&] { qputenv("HOME", realHome); });
    NavigatorHost host;
    auto *pad = new SignatureDrawScreen;
    // A plain page is placed underneath, so that the pad has something to return to when it
    // closes.
    Navigator::replaceStack(new QWidget);
    QVariant result;
    bool closed = false;
    // Opens the pad and records its result once it closes. The coroutine outlives the lambda
    // object, which is gone at the end of this statement, so it takes everything as parameters and
    // captures nothing. The two references stay valid because they name locals of the test.
    [](QWidget *screen, QVariant &out, bool &done) -> QCoro::Task<void> {
        out = co_await Navigator::push(screen);
        done = true;
    }(pad, result, closed);
    host.resize(600, 500);
    host.show();
    settleEvents();
    // Nothing is drawn yet, so this must only show the message. The pad has to stay open, as the
    // same object is drawn on and saved next.
    pad->saveSignature();
    EXPECT_EQ(MessageBar::currentText(&host), "Please draw a signature first");
    QWidget *surface = pad->findChild<QWidget *>("signaturePad");
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseMove(surface, QPoint(90, 60));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(90, 60));
    pad->saveSignature();
    WAIT_UNTIL(closed, 5000);
    const QString path = result.toString();
    EXPECT_TRUE(QRegularExpression("/signatures/signature_\\d{13}\\.png$").match(path).hasMatch()) << path.toStdString();
    // The documents location is asked for while HOME still points to the temporary folder, so both
    // paths are resolved under it.
    EXPECT_TRUE(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    QImage written(path);
    ASSERT_FALSE(written.isNull());
    // The stroke runs from the upper left to the lower right, so the top right corner is clear of
    // ink.
    EXPECT_EQ(qAlpha(written.pixel(written.width() - 1, 0)), 0);
    // The stroke spans 60 across, from 30 to 90. A limit of 80 leaves room for the pen's width but
    // not for the blank part of the pad.
    EXPECT_LT(written.width(), 80) << "trimmed to the stroke, not the pad";
}
