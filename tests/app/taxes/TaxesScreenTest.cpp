// The Taxes section against the local backend: the switch's readiness rule and what it writes,
// adding templates through the sheet, the details, and deleting with the database's in-use refusal.
#include "AwaitTask.h"
#include "BusinessWorld.h"
#include "LiveChannels.h"
#include "WidgetTest.h"
#include "WorkspaceFixture.h"
#include "screens/taxes/TaxesScreen.h"
#include "services/business/TaxService.h"
#include "widgets/InputPolicy.h"
#include "widgets/MessageBar.h"
#include "widgets/ToggleSwitch.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

// Gives each test its own signed-in owner with one business. The helpers that read and write the
// profile use the admin connection, so they act beside the screen and still work when the
// signed-in client cannot reach the backend.
class Taxes : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        // A skip or fatal failure in the base returns from that function alone, so it has to be
        // checked here before signing in.
        if (IsSkipped() || HasFatalFailure())
            return;
        signIn(owner);
        businessId = createBusiness(QStringLiteral("Kumar Textiles"));
    }

    // The assignments become part of the SQL as they stand, so texts need their own single quotes.
    // The business id alone is bound as a parameter.
    void setProfile(const QByteArray &assignments)
    {
        TestBackend::admin()->exec("UPDATE business_profiles SET " + assignments + " WHERE business_id = $1",
                                   {businessId.toUtf8()});
    }

    // The cast to text lets one helper read any column: a boolean comes back as "true" or "false"
    // and a number as its digits. A missing row gives an empty string.
    QString column(const QByteArray &name)
    {
        const PgResult row = TestBackend::admin()->exec("SELECT " + name + "::text FROM business_profiles WHERE business_id = $1",
                                                        {businessId.toUtf8()});
        return row.rows() ? row.text(0, 0) : QString();
    }

    // Puts a new screen in place of the whole stack, so each call loads the stored profile afresh.
    // The check after the wait reports a load that did not end within 20 seconds.
    TaxesScreen *open()
    {
        auto *screen = new TaxesScreen;
        Navigator::replaceStack(screen);
        waitUntil([&] { return !screen->isLoading(); }, 20000);
        EXPECT_FALSE(screen->isLoading());
        settleEvents();
        return screen;
    }

    void addTemplate(TaxesScreen *screen, const QString &type, const QString &rate)
    {
        click(screen, "addTaxButton");
        AddTaxSheet *sheet = nullptr;
        WAIT_UNTIL((sheet = screen->findChild<AddTaxSheet *>()) && sheet->isVisible(), 5000);
        auto *picker = sheet->findChild<QComboBox *>("taxTypePicker");
        picker->setCurrentIndex(picker->findText(type));
        // Qt emits activated when a user picks an entry, not when the index is set from code, so
        // the signal is sent by hand to make the choice count as a user's.
        Q_EMIT picker->activated(picker->currentIndex());
        type_(sheet, rate);
        // The count is taken before the click, so a quick save cannot be mistaken for the starting
        // size.
        const qsizetype before = screen->templates().size();
        click(sheet, "addButton");
        WAIT_UNTIL(screen->templates().size() == before + 1, 20000);
    }

    // In addTemplate the parameter called type hides the fixture's function of that name, so the
    // call goes through this wrapper.
    static void type_(QWidget *sheet, const QString &rate) { type(sheet, "rateField", rate); }

    TestUser owner = newUser(QStringLiteral("taxes"));
    QString businessId;
};

// A missing label gives "(none)", so the comparison fails with a readable value instead of
// following a null pointer.
QString labelText(QWidget *root, const char *name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("(none)");
}

} // namespace

TEST_F(Taxes, TheSwitchNeedsACompleteProfileAndWritesOnlyItself)
{
    // Each row spoils one needed field and leaves the others filled; the business name is already
    // set by the fixture. Blanks count as empty, as the rows with '   ' and '  ' show.
    struct Incomplete {
        QByteArray assignments;
    } incomplete[] = {
        {"address = 'MG Road', state = 'Kerala', gst_number = ''"},
        {"address = 'MG Road', state = 'Kerala', gst_number = '   '"},
        {"address = '  ', state = 'Kerala', gst_number = '32ABCDE1234F1Z5'"},
        {"address = 'MG Road', state = '', gst_number = '32ABCDE1234F1Z5'"},
    };
    for (const Incomplete &c : incomplete) {
        SCOPED_TRACE(c.assignments.toStdString());
        // Written before the screen opens, so its first load already sees the incomplete profile.
        setProfile(c.assignments);
        TaxesScreen *screen = open();
        EXPECT_EQ(labelText(screen, "readinessText"),
                  "Complete Business Name, Address, State, and GST / Tax ID in Business Profile to enable taxes.");
        click(screen, "taxSwitch");
        EXPECT_EQ(barText(), "To enable tax system, please complete Business Name, Address, State, and GST / Tax ID in "
                             "Business Profile.");
        // The refused press must leave no trace: the switch shows off again and the stored value
        // stays false.
        EXPECT_FALSE(child<QAbstractButton>(screen, "taxSwitch")->isChecked());
        EXPECT_EQ(column("tax_system_enabled"), "false");
        click(screen, "addTaxButton");
        EXPECT_EQ(barText(), "Enable tax system first to add tax templates.");
        EXPECT_FALSE(screen->findChild<AddTaxSheet *>());
    }

    setProfile("address = 'MG Road', state = 'Kerala', gst_number = '32ABCDE1234F1Z5', upi_id = 'old@upi'");
    TaxesScreen *screen = open();
    EXPECT_EQ(labelText(screen, "readinessText"), "Your business profile is ready for tax-enabled billing.");
    // The profile changes elsewhere after this screen loaded it: the switch must not undo that.
    setProfile("upi_id = 'new@upi', non_gst_invoice_current_number = 77");
    // The screen loaded 'old@upi', while the row now holds 'new@upi' and 77. If the switch saved
    // the whole profile as loaded, both later values would be lost, which the two column checks
    // below would show.
    click(screen, "taxSwitch");
    WAIT_EQ(column("tax_system_enabled"), QStringLiteral("true"), 20000);
    WAIT_UNTIL(screen->isTaxOn() && screen->findChild<QWidget *>("noTemplatesCard"), 5000);
    EXPECT_EQ(column("upi_id"), "new@upi");
    EXPECT_EQ(column("non_gst_invoice_current_number"), "77");

    // Turning off needs nothing.
    setProfile("gst_number = ''");
    // With an empty tax number this profile could not be turned on, yet the switch must still go
    // off.
    screen = open();
    click(screen, "taxSwitch");
    WAIT_EQ(column("tax_system_enabled"), QStringLiteral("false"), 20000);
    WAIT_UNTIL(screen->findChild<QWidget *>("taxDisabledCard"), 5000);

    // A save the backend cannot answer is said as the switch's failure; nothing moves.
    setProfile("gst_number = '32ABCDE1234F1Z5'");
    screen = open();
    // The client is replaced after the screen has loaded, so it is the save that fails and not the
    // load. The new one keeps the same user and token but points to an address where no answer is
    // expected.
    client.reset();
    client.emplace(QStringLiteral("http://127.0.0.1:9"), key(), owner.id, owner.email, QString::fromLatin1(owner.token));
    click(screen, "taxSwitch");
    WAIT_UNTIL(barText().startsWith(QStringLiteral("Failed to update tax system: ")), 15000);
    EXPECT_GT(barText().size(), QStringLiteral("Failed to update tax system: ").size()) << "the reason follows";
    // The screen's state and the switch are checked apart, since the switch could stay on after a
    // failed save while the state says off.
    EXPECT_FALSE(screen->isTaxOn());
    EXPECT_FALSE(screen->findChild<ToggleSwitch *>("taxSwitch")->isChecked());
    EXPECT_EQ(column("tax_system_enabled"), "false");
}

TEST_F(Taxes, TheSwitchSavesWhicheverWayItIsPressed)
{
    InputPolicy::install(*qobject_cast<QApplication *>(QCoreApplication::instance())); // as the application does
    setProfile("address = 'MG Road', state = 'Kerala', gst_number = '32ABCDE1234F1Z5'");
    // Returns a press that goes through the accessibility interface, as a screen reader would. An
    // ASSERT inside the inner function ends just that function, so the loop below checks for a
    // fatal failure after each press.
    const auto action = [](const QString &name) {
        return [name](ToggleSwitch *toggle) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(toggle);
            ASSERT_TRUE(node && node->actionInterface());
            ASSERT_TRUE(node->actionInterface()->actionNames().contains(name)) << name.toStdString();
            node->actionInterface()->doAction(name);
        };
    };
    const auto key = [](Qt::Key pressed) {
        return [pressed](ToggleSwitch *toggle) {
            toggle->setFocus();
            QTest::keyClick(toggle, pressed);
        };
    };
    const std::pair<const char *, std::function<void(ToggleSwitch *)>> ways[] = {
        {"accessibility Toggle", action(QAccessibleActionInterface::toggleAction())},
        {"Space", key(Qt::Key_Space)},
        {"Enter", key(Qt::Key_Return)},
        {"click", [](ToggleSwitch *toggle) { QTest::mouseClick(toggle, Qt::LeftButton); }},
    };
    for (const auto &[way, press] : ways) {
        SCOPED_TRACE(way);
        // On comes first because the profile starts with taxes off, and off then returns it to
        // that state for the next way. Each round opens a new screen, so it also shows that the
        // previous press was stored.
        for (const bool on : {true, false}) {
            TaxesScreen *screen = open();
            ASSERT_FALSE(HasFatalFailure());
            auto *toggle = screen->findChild<ToggleSwitch *>("taxSwitch");
            ASSERT_TRUE(toggle);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name), "Enable Tax System");
            EXPECT_EQ(toggle->isChecked(), !on);
            press(toggle);
            ASSERT_FALSE(HasFatalFailure());
            // The stored value is awaited before the screen's own state, so the next round cannot
            // open on a save still under way.
            WAIT_EQ(column("tax_system_enabled"), QString(on ? "true" : "false"), 20000);
            WAIT_UNTIL(screen->isTaxOn() == on, 5000);
        }
    }
}

TEST_F(Taxes, TemplatesAreAddedShownAndDeletedUnlessAnItemUsesThem)
{
    setProfile("address = 'MG Road', state = 'Kerala', gst_number = '32ABCDE1234F1Z5', tax_system_enabled = true");
    TaxesScreen *screen = open();
    ASSERT_FALSE(HasFatalFailure());

    // What the rate field refuses is said, and nothing is stored.
    click(screen, "addTaxButton");
    AddTaxSheet *sheet = nullptr;
    WAIT_UNTIL((sheet = screen->findChild<AddTaxSheet *>()) && sheet->isVisible(), 5000);
    // "1e3", "1e20" and "inf" are texts a plain number parser may accept, and "100.5" is a proper
    // number just over the limit. The empty text has a message of its own.
    for (const char *bad : {"abc", "-5", "1e3", "1e20", "inf", "100.5", ""}) {
        // Most rows expect the same message, so one left from the row before would let a silent
        // refusal pass.
        MessageBar::clear(sheet);
        sheet->findChild<QLineEdit *>("rateField")->setText(QString::fromUtf8(bad));
        click(sheet, "addButton");
        settleEvents();
        EXPECT_TRUE(sheet->isVisible()) << bad;
        // The refusal comes before any save starts, which is why settling the events is enough and
        // no long wait is needed.
        EXPECT_FALSE(sheet->isSaving()) << bad;
        EXPECT_EQ(MessageBar::currentText(sheet), *bad ? QStringLiteral("Enter the rate as a number from 0 to 100, such as 5 or 12.5.")
                                                       : QStringLiteral("Enter the tax rate."))
            << bad;
    }
    click(sheet, "cancelButton");
    // A closed sheet may be deleted or just hidden, and either counts as closed.
    WAIT_UNTIL(!screen->findChild<AddTaxSheet *>() || !screen->findChild<AddTaxSheet *>()->isVisible(), 5000);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM tax_rates WHERE business_id = $1", {businessId.toUtf8()}), 0);

    // The blanks around 18 are dropped: the template is listed as "GST 18%".
    addTemplate(screen, "GST", " 18 ");
    addTemplate(screen, "GST", "5");
    addTemplate(screen, "VAT", "12.5");
    ASSERT_FALSE(HasFatalFailure());
    QStringList listed;
    for (const TaxRate &rate : screen->templates())
        listed << rate.name + " | " + TaxesScreen::subtitleOf(rate);
    // Added as 18, 5 and 12.5 but listed by rising rate, across both categories. The picks by
    // position further down rely on this order.
    EXPECT_EQ(listed, (QStringList{"GST 5% | GST • 5%", "VAT 12.5% | VAT • 12.5%", "GST 18% | GST • 18%"}));

    screen->showTaxDetails(screen->templates().first());
    auto *details = screen->findChild<QDialog *>("taxDetailsDialog");
    ASSERT_TRUE(details);
    // For GST the rate is split in half between CGST and SGST, so 5% gives 2.5% each, while IGST
    // carries the full 5%.
    EXPECT_EQ(labelText(details, "taxDetailsText"), "Category: GST\nTotal Rate: 5%\nCGST: 2.5%\nSGST: 2.5%\nIGST: 5%");
    click(details, "closeButton");

    const qint64 gst18 = *screen->templates().last().id;
    // The item is stored as archived, and its reference still keeps the GST 18% template from
    // being deleted.
    TestBackend::admin()->exec("INSERT INTO items (business_id, user_id, name, tax_rate_id, is_archived) "
                               "VALUES ($1, $2, 'Saree', $3, true)",
                               {businessId.toUtf8(), owner.id.toUtf8(), QByteArray::number(gst18)});
    screen->deleteTax(gst18);
    WAIT_EQ(barText(), QStringLiteral("This tax rate cannot be deleted because active items still use it."), 20000);
    EXPECT_EQ(screen->templates().size(), 3);

    // Position 1 is still VAT 12.5%, as the refused delete left the list unchanged. No item refers
    // to it, so it goes from both the list and the table.
    const qint64 vat = *screen->templates().at(1).id;
    screen->deleteTax(vat);
    WAIT_UNTIL(screen->templates().size() == 2, 20000);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM tax_rates WHERE business_id = $1", {businessId.toUtf8()}), 2);
}

// A template added and the switch turned elsewhere show on the open screen without a reload.
TEST_F(Taxes, ChangesMadeElsewhereShowWithoutAReload)
{
    setProfile("address = 'MG Road', state = 'Kerala', gst_number = '32ABCDE1234F1Z5', tax_system_enabled = true");
    TaxesScreen *screen = open();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(screen->findChild<QWidget *>("noTemplatesCard"));
    // A change sent before the channels are joined could be missed, and the waits below would then
    // run out for the wrong reason.
    ASSERT_TRUE(channelsJoined(2)) << "the templates' and profile's channels were never joined";

    // Goes through the service and not the sheet, so the open screen has to learn of the new row
    // by itself. The category given as "gst" shows as "GST" in the name.
    awaitTask(TaxService::addTaxRate(QStringLiteral("gst"), 18));
    WAIT_UNTIL(screen->templates().size() == 1, 20000);
    EXPECT_EQ(screen->templates().first().name, "GST 18%");
    WAIT_UNTIL(screen->findChild<QWidget *>("taxRow_GST 18%"), 5000);

    // This change goes straight to the database, so not even the app's own services take part in
    // it.
    setProfile("tax_system_enabled = false");
    WAIT_UNTIL(!screen->isTaxOn(), 20000);
    WAIT_UNTIL(screen->findChild<QWidget *>("taxDisabledCard"), 5000);
    EXPECT_FALSE(screen->isLoading());
}

// Enter in the rate field adds the template as the Add button does, and the list shows it; a
// second template of the same category and rate is refused by the database, whichever way it
// comes.
TEST_F(Taxes, EnterAddsLikeTheButtonAndTheSameRateIsRefusedASecondTime)
{
    setProfile("address = 'MG Road', state = 'Kerala', gst_number = '32ABCDE1234F1Z5', tax_system_enabled = true");
    InputPolicy::install(*qobject_cast<QApplication *>(QCoreApplication::instance())); // as the application does
    TaxesScreen *screen = open();
    ASSERT_FALSE(HasFatalFailure());

    click(screen, "addTaxButton");
    AddTaxSheet *sheet = nullptr;
    WAIT_UNTIL((sheet = screen->findChild<AddTaxSheet *>()) && sheet->isVisible(), 5000);
    type(sheet, "rateField", "12");
    // The key goes to the rate field itself and the Add button is not touched, so the new template
    // can come from Enter alone.
    QTest::keyClick(sheet->findChild<QLineEdit *>("rateField"), Qt::Key_Return);
    WAIT_UNTIL(screen->templates().size() == 1, 20000);
    EXPECT_EQ(screen->templates().first().name, "GST 12%");

    click(screen, "addTaxButton");
    WAIT_UNTIL((sheet = screen->findChild<AddTaxSheet *>()) && sheet->isVisible(), 5000);
    // "12.00" is written differently from "12" but is the same rate, so the refusal must rest on
    // the number and not on the typed text.
    type(sheet, "rateField", "12.00");
    click(sheet, "addButton");
    // The reason is shown on the sheet, which stays open so that the entry can be corrected, and
    // the table still holds one row.
    WAIT_EQ(MessageBar::currentText(sheet), QStringLiteral("Failed to add tax template: A GST 12% template already exists."),
            20000);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM tax_rates WHERE business_id = $1", {businessId.toUtf8()}), 1);

    // The same rate as VAT is another template.
    QPointer<AddTaxSheet> refused = sheet;
    click(sheet, "cancelButton");
    // The QPointer turns null if the sheet is deleted, so this wait can tell a deleted sheet from
    // a hidden one without using a dangling pointer. The old sheet must be gone before addTemplate
    // looks for its own by type.
    WAIT_UNTIL(!refused || !refused->isVisible(), 5000);
    addTemplate(screen, "VAT", "12");
    EXPECT_EQ(screen->templates().size(), 2);
}
