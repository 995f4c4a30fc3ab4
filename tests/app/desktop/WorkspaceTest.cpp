// The workspace: sections chosen from the sidebar, the drawer and the keyboard, what owners and
// members see, the two frames, and the business and account actions.
#include "WidgetTest.h"
#include "WorkspaceFixture.h"
#include "desktop/AppBarFrame.h"
#include "desktop/AppDrawer.h"
#include "desktop/DesktopNavItem.h"
#include "desktop/DesktopShell.h"
#include "desktop/DesktopSidebar.h"
#include "desktop/HomeShell.h"
#include "screens/auth/LoginScreen.h"
#include "screens/workspace/MemberHomeView.h"
#include "widgets/ConfirmDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>

namespace {

// Helpers for driving the workspace as a user does. The lookups skip hidden widgets, since a
// widget can exist without being on screen.
class Workspace : public WorkspaceFixture {
protected:
    HomeShell *openWorkspace()
    {
        // Null when the gate showed another page. EXPECT is used because ASSERT can't stand in a
        // function that returns a value, so each test has to check the pointer itself before going
        // on.
        auto *shell = qobject_cast<HomeShell *>(openGate());
        EXPECT_TRUE(shell) << "the gate showed " << pageName().toStdString();
        return shell;
    }

    // The visible widgets whose object names start with the prefix, with the prefix cut off:
    // "navItem:Items" gives "Items". The tests compare the result as a list, so order counts as
    // well as content.
    static QStringList names(QWidget *root, const QString &prefix)
    {
        QStringList found;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (w->objectName().startsWith(prefix) && w->isVisible())
                found << w->objectName().mid(prefix.size());
        return found;
    }

    // Clicks the last visible widget of that name. A failed ASSERT in here ends only this helper,
    // and the test goes on after it.
    static void tap(QWidget *root, const QString &name)
    {
        settleEvents();
        QWidget *target = nullptr;
        for (QWidget *w : root->findChildren<QWidget *>(name))
            if (w->isVisible())
                target = w;
        ASSERT_TRUE(target) << "no " << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // Empty when no title is visible, so a comparison with a title fails instead of crashing.
    static QString breadcrumb(HomeShell *shell)
    {
        for (QLabel *label : shell->findChildren<QLabel *>(QStringLiteral("breadcrumbTitle")))
            if (label->isVisible())
                return label->text();
        return {};
    }

    // Answers the confirmation dialog that the action opened.
    void answerDialog(bool confirm)
    {
        ConfirmDialog *dialog = nullptr;
        // Looks for a visible dialog on each poll and leaves it in `dialog` for the click below.
        // Hidden ones are passed over, so a dialog answered earlier isn't taken for the new one.
        auto shown = [&] {
            for (ConfirmDialog *candidate : host->findChildren<ConfirmDialog *>())
                if (candidate->isVisible())
                    dialog = candidate;
            return dialog != nullptr;
        };
        WAIT_UNTIL(shown(), 5000);
        settleEvents();
        QTest::mouseClick(dialog->findChild<QWidget *>(confirm ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton")),
                          Qt::LeftButton);
    }
};

void press(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers, bool repeat = false)
{
    // Built by hand because the auto-repeat flag has to be set. The event is handled before
    // sendEvent() returns, so a test can check the section straight away, and a key the target
    // ignores goes on to its parents.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST_F(Workspace, OwnerChoosesSectionsFromTheSidebarAndTheKeyboard)
{
    signIn(newUser(QStringLiteral("owner")));
    createBusiness(QStringLiteral("Kapoor Electronics"));
    HomeShell *shell = openWorkspace();
    ASSERT_TRUE(shell);
    DesktopShell *frame = shell->desktopShell();
    ASSERT_TRUE(frame) << "1280 wide: the desktop frame";
    EXPECT_EQ(shell->shownSection(), "Dashboard");
    EXPECT_EQ(breadcrumb(shell), "Dashboard");
    EXPECT_EQ(names(frame, "navGroup:"), QStringList({"OVERVIEW", "FINANCE", "ONLINE STORE", "WORKSPACE"}));
    const QStringList entries = names(frame, "navItem:");
    // Compared as a whole and in order, so an entry that is added, moved or lost for an owner
    // shows up here.
    EXPECT_EQ(entries, QStringList({"Dashboard", "Items", "Billing", "Orders", "Receive Payment", "Quotations",
                                    "Customers & Suppliers", "Taxes", "Ledger", "Expenses", "Reports", "DizuRovuraza",
                                    "Team", "Settings", "About", "Delete Account", "Logout"}));
    EXPECT_TRUE(frame->findChild<QWidget *>(QStringLiteral("newInvoiceButton")));
    screenshot(QStringLiteral("desktop-shell"));

    tap(frame, QStringLiteral("navItem:Items"));
    EXPECT_EQ(shell->shownSection(), "Items");
    EXPECT_EQ(breadcrumb(shell), "Items");
    // Kept to prove below that choosing the same section again doesn't build a new page, which
    // would lose what the user had done on it.
    QWidget *itemsPage = shell->body();
    tap(frame, QStringLiteral("navItem:Items"));
    EXPECT_EQ(shell->body(), itemsPage) << "the section already shown keeps its page";

    press(frame, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(shell->shownSection(), "Ledger");
    // The title can differ from the section's name: the section is "Ledger" here while the
    // breadcrumb says "Accounts Ledger".
    EXPECT_EQ(breadcrumb(shell), "Accounts Ledger");
    // Shift held along with Control doesn't stop the shortcut.
    press(frame, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shell->shownSection(), "Dashboard");
    press(frame, Qt::Key_I, Qt::NoModifier);
    EXPECT_EQ(shell->shownSection(), "Dashboard") << "I without Control does nothing";
    press(frame, Qt::Key_I, Qt::ControlModifier, true);
    EXPECT_EQ(shell->shownSection(), "Dashboard") << "a key repeat is not a press";
    press(frame, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(breadcrumb(shell), "Business Profile");

    // The shortcuts work with the keyboard in a field of the page, and with the keyboard
    // nowhere, as after a dialog closed.
    QLineEdit *field = nullptr;
    // The field may appear only some time after the section opens, so the lookup is repeated
    // inside the wait, which also assigns it.
    WAIT_UNTIL((field = shell->body()->findChild<QLineEdit *>()) != nullptr, 10000);
    field->setFocus();
    press(field, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(shell->shownSection(), "Items");
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // With no widget focused, the key is sent to the window itself, above the frame.
    press(frame->window(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(shell->shownSection(), "Ledger");

    // Ctrl+\ collapses the sidebar to 64 and expands it again to 260.
    press(frame, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_TRUE(frame->isCollapsed());
    // The collapsed state is there at once, but the width is waited for, as the column may take a
    // moment to reach it.
    WAIT_EQ(frame->sidebarColumnWidth(), 64, 5000);
    auto *items = frame->findChild<DesktopNavItem *>(QStringLiteral("navItem:Items"));
    // The single `=` is meant: each poll looks the entry up again, because collapsing may have
    // replaced it, and the wait ends once one is found.
    WAIT_UNTIL(items = frame->findChild<DesktopNavItem *>(QStringLiteral("navItem:Items")), 5000);
    // The tooltip carries the entry's name along with its shortcut.
    EXPECT_EQ(items->toolTip(), "Items  Ctrl I");
    press(frame, Qt::Key_Backslash, Qt::ControlModifier);
    WAIT_EQ(frame->sidebarColumnWidth(), 260, 5000);
}

TEST_F(Workspace, MemberSeesOnlyTheirSectionsAndIsRefusedTheOthers)
{
    // With the permission to create invoices alone, Billing is the only business section this
    // member gets.
    signInAsMember(newUser(QStringLiteral("cashier")), {QStringLiteral("create_invoice")});
    HomeShell *shell = openWorkspace();
    ASSERT_TRUE(shell);
    DesktopShell *frame = shell->desktopShell();
    ASSERT_TRUE(frame);
    EXPECT_EQ(shell->shownSection(), "Home");
    EXPECT_EQ(names(frame, "navGroup:"), QStringList({"OVERVIEW"})) << "no heading without entries under it";
    // A member has Home in place of Dashboard, and Leave Business, which the owner's list doesn't
    // have.
    EXPECT_EQ(names(frame, "navItem:"), QStringList({"Home", "Billing", "Delete Account", "Leave Business", "Logout"}));
    EXPECT_TRUE(frame->findChild<QWidget *>(QStringLiteral("memberCard")));
    EXPECT_FALSE(frame->findChild<QWidget *>(QStringLiteral("newInvoiceButton"))) << "never for a member";

    auto *home = shell->body();
    ASSERT_EQ(home->objectName(), "MemberHomeView");
    EXPECT_EQ(home->findChild<QLabel *>(QStringLiteral("memberName"))->text(), "Ravi");
    EXPECT_EQ(home->findChild<QLabel *>(QStringLiteral("businessName"))->text(), "Gupta Stores");

    // Control+D would open a section this member lacks: the refusal is said in the bar and the
    // page stays.
    press(frame, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(barText(), "You don't have access to \"Dashboard\"");
    EXPECT_EQ(shell->shownSection(), "Home");
    press(frame, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(shell->shownSection(), "Billing");
    // Called directly, past the sidebar that wouldn't offer it. Billing is shown at this point, so
    // a call that was merely ignored would leave Billing and fail the next check.
    shell->selectSection(QStringLiteral("Team"));
    EXPECT_EQ(shell->shownSection(), "Home") << "a section the member may not open gives Home";

    // The drawer of the narrow layout offers the same.
    host->resize(1000, 720);
    WAIT_UNTIL(shell->appBarFrame(), 5000);
    tap(shell, QStringLiteral("menuButton"));
    AppDrawer *drawer = shell->appBarFrame()->drawer();
    ASSERT_TRUE(drawer);
    EXPECT_EQ(names(drawer, "drawerItem:"), QStringList({"Home", "Billing", "Delete Account", "Leave Business", "Logout"}));
    EXPECT_EQ(names(drawer, "drawerGroup:"), QStringList({"OVERVIEW"})) << "no heading without entries under it";
    // The business actions are in a dropdown, so none is visible until the switcher is tapped.
    EXPECT_TRUE(names(drawer, "dropdownAction:").isEmpty());
    tap(drawer, QStringLiteral("businessSwitcher"));
    EXPECT_EQ(names(shell->appBarFrame()->drawer(), "dropdownAction:"), QStringList({"Create Business", "Join a Business"}))
        << "no Delete Business for a member";
}

TEST_F(Workspace, NarrowLayoutBelow1180AndTheDesktopFrameFrom1180)
{
    signIn(newUser(QStringLiteral("owner")));
    createBusiness(QStringLiteral("Iyer Textiles"));
    // One pixel below the limit, and set before the workspace opens, so the narrow frame is the
    // first one built.
    host->resize(1179, 720);
    HomeShell *shell = openWorkspace();
    ASSERT_TRUE(shell);
    ASSERT_TRUE(shell->appBarFrame());
    EXPECT_FALSE(shell->desktopShell());
    EXPECT_EQ(shell->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), "Dashboard");
    EXPECT_EQ(shell->findChild<QLabel *>(QStringLiteral("appBarBusiness"))->text(), "Iyer Textiles");

    // Escape closes the drawer, with the keyboard in it or nowhere.
    for (bool inDrawer : {true, false}) {
        tap(shell, QStringLiteral("menuButton"));
        ASSERT_TRUE(shell->appBarFrame()->isDrawerOpen());
        // Focus is cleared in both passes, so the key's receiver is decided by the press below and
        // not by whatever had the keyboard before.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        press(inDrawer ? static_cast<QWidget *>(shell->appBarFrame()->drawer()) : shell->window(), Qt::Key_Escape,
              Qt::NoModifier);
        EXPECT_FALSE(shell->appBarFrame()->isDrawerOpen()) << (inDrawer ? "in the drawer" : "nowhere");
    }

    tap(shell, QStringLiteral("menuButton"));
    ASSERT_TRUE(shell->appBarFrame()->isDrawerOpen());
    tap(shell->appBarFrame()->drawer(), QStringLiteral("drawerItem:Items"));
    EXPECT_FALSE(shell->appBarFrame()->isDrawerOpen()) << "choosing a section closes the drawer";
    EXPECT_EQ(shell->shownSection(), "Items");
    EXPECT_EQ(shell->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), "Items");
    // Kept across the resize to show that the very same page widget moves over, and is not rebuilt
    // with its state lost.
    QWidget *page = shell->body();

    // The first width that gets the desktop frame; together with 1179 above it fixes the limit
    // from both sides.
    host->resize(1180, 720);
    WAIT_UNTIL(shell->desktopShell(), 5000);
    // Only one frame exists at a time, so code that uses either accessor has to expect null.
    EXPECT_FALSE(shell->appBarFrame());
    EXPECT_EQ(shell->shownSection(), "Items");
    EXPECT_EQ(shell->body(), page) << "the page moves to the other frame";
    EXPECT_FALSE(shell->desktopShell()->isCollapsed());
}

TEST_F(Workspace, SwitchingBusinessRebuildsTheSectionForTheNewBusiness)
{
    const TestUser owner = newUser(QStringLiteral("owner"));
    signIn(owner);
    const QString first = createBusiness(QStringLiteral("Alpha Foods"));
    const QString second = createBusiness(QStringLiteral("Beta Foods"));
    HomeShell *shell = openWorkspace();
    ASSERT_TRUE(shell);
    // The business created last is the active one, which makes the first the one to switch to.
    ASSERT_EQ(TeamService::activeBusinessId(), second);
    DesktopShell *frame = shell->desktopShell();
    tap(frame, QStringLiteral("navItem:Items"));
    // A QPointer, so the test can see the old page deleted after the switch and not merely hidden.
    QPointer<QWidget> before = shell->body();
    // The identity joins section and business id. A switch of business changes it even though the
    // section stays the same, and so calls for a new page.
    EXPECT_EQ(shell->bodyIdentity(), "Items:" + second);

    tap(frame, QStringLiteral("businessSwitcher"));
    ASSERT_TRUE(frame->sidebar()->isDropdownOpen());
    EXPECT_EQ(names(frame, "dropdownAction:"), QStringList({"Create Business", "Join a Business", "Delete Business"}));
    tap(frame, QStringLiteral("businessRow:Beta Foods"));
    EXPECT_FALSE(frame->sidebar()->isDropdownOpen()) << "the active business only closes the dropdown";
    EXPECT_EQ(shell->body(), before.data());

    tap(frame, QStringLiteral("businessSwitcher"));
    tap(frame, QStringLiteral("businessRow:Alpha Foods"));
    // The switch goes through the backend, so the active business and then the page are waited
    // for.
    WAIT_EQ(TeamService::activeBusinessId(), first, 15000);
    WAIT_EQ(shell->bodyIdentity(), "Items:" + first, 5000);
    EXPECT_EQ(shell->shownSection(), "Items");
    // The page built for the first-shown business must go, or its data could still be seen under
    // the other name.
    WAIT_UNTIL(before.isNull(), 5000);
    EXPECT_FALSE(frame->sidebar()->isDropdownOpen());
    QLabel *name = nullptr;
    // More than one label may carry this name, so the visible one is taken.
    for (QLabel *label : frame->findChildren<QLabel *>(QStringLiteral("switcherName")))
        if (label->isVisible())
            name = label;
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Alpha Foods");

    // A switch the backend cannot answer is said, and the workspace stays as it was.
    client.reset();
    // The same user and token, but an address where no backend answers, so the switch fails on the
    // connection alone.
    client.emplace(QStringLiteral("http://127.0.0.1:9"), key(), owner.id, owner.email, QString::fromLatin1(owner.token));
    tap(frame, QStringLiteral("businessSwitcher"));
    tap(frame, QStringLiteral("businessRow:Beta Foods"));
    WAIT_EQ(barText(), QStringLiteral("Failed to switch business"), 15000);
    // The active section and business are still those from before the failed switch, so the page
    // isn't left half changed.
    EXPECT_EQ(shell->bodyIdentity(), "Items:" + first);
    EXPECT_EQ(shell->shownSection(), "Items");
}

TEST_F(Workspace, UnsavedProfileEditsAskBeforeAnotherSectionOrBusinessReplacesThem)
{
    const TestUser owner = newUser(QStringLiteral("owner"));
    signIn(owner);
    const QString first = createBusiness(QStringLiteral("Alpha Foods"));
    // Created last and therefore active: the profile below is that of Beta Foods.
    const QString second = createBusiness(QStringLiteral("Beta Foods"));
    HomeShell *shell = openWorkspace();
    ASSERT_TRUE(shell);
    DesktopShell *frame = shell->desktopShell();
    tap(frame, QStringLiteral("navItem:Settings"));
    WAIT_EQ(shell->shownSection(), QStringLiteral("Settings"), 5000);
    QPointer<QLineEdit> name;
    // Waits for the stored name to arrive and not only for the field, since a load that finished
    // after the typing could overwrite it.
    WAIT_UNTIL((name = shell->body()->findChild<QLineEdit *>(QStringLiteral("business_name")))
                   && name->text() == QLatin1String("Beta Foods"),
               20000);
    type(shell->body(), QStringLiteral("business_name"), QStringLiteral("Beta Foods & Co"));

    // Another section asks; "Keep editing" keeps the page and what was typed.
    tap(frame, QStringLiteral("navItem:Items"));
    answerDialog(false);
    // Lets queued work run first, so a section change that came late despite "Keep editing" would
    // be caught.
    settleEvents();
    EXPECT_EQ(shell->shownSection(), "Settings");
    // The field is held by a QPointer: still set, it proves that the page was not rebuilt, which
    // the text alone could not.
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Beta Foods & Co");

    // So does another business.
    tap(frame, QStringLiteral("businessSwitcher"));
    tap(frame, QStringLiteral("businessRow:Alpha Foods"));
    answerDialog(false);
    settleEvents();
    EXPECT_EQ(TeamService::activeBusinessId(), second);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Beta Foods & Co");

    // "Discard" lets the switch go on, and nothing typed was saved.
    tap(frame, QStringLiteral("businessRow:Alpha Foods"));
    answerDialog(true);
    WAIT_EQ(TeamService::activeBusinessId(), first, 15000);
    WAIT_EQ(shell->bodyIdentity(), "Settings:" + first, 5000);
    // Read straight from the database for the business that was left, since the page now shows the
    // other one and can't tell whether the edit was saved.
    const PgResult stored = TestBackend::admin()->exec("SELECT business_name FROM businesses WHERE id = $1",
                                                       {second.toUtf8()});
    ASSERT_EQ(stored.rows(), 1);
    EXPECT_EQ(stored.text(0, 0), "Beta Foods");
}

TEST_F(Workspace, LogoutEndsAtTheSignInScreenEvenWhenSignOutFails)
{
    const TestUser user = newUser(QStringLiteral("owner"));
    signIn(user);
    createBusiness(QStringLiteral("Nair Bakery"));
    // From here on the backend cannot be reached: the sign-out request fails.
    client.reset();
    client.emplace(QStringLiteral("http://127.0.0.1:9"), key(), user.id, user.email, QString::fromLatin1(user.token));
    // Put on the stack directly and not through openWorkspace(), because the backend is already
    // out of reach.
    auto *shell = new HomeShell;
    Navigator::replaceStack(shell);
    tap(shell, QStringLiteral("navItem:Logout"));
    answerDialog(false);
    // Cancelling leaves the very same shell on top, so no sign-out has begun.
    EXPECT_EQ(Navigator::top(), shell) << "Cancel changes nothing";

    tap(shell, QStringLiteral("navItem:Logout"));
    answerDialog(true);
    WAIT_UNTIL(qobject_cast<LoginScreen *>(Navigator::top()), 15000);
    // The sign-in screen is alone on the stack, so there is no way back into the workspace.
    EXPECT_EQ(Navigator::depth(), 1);
    // The context, the remembered business and the session are all cleared locally although the
    // request failed; otherwise the next person at this device would find them.
    EXPECT_FALSE(TeamService::currentContext());
    EXPECT_FALSE(QSettings().contains(TeamService::activeBusinessKey));
    EXPECT_FALSE(BackendClient::instance().auth().currentSession());
}

TEST_F(Workspace, LeavingTheOnlyBusinessLandsOnCreateOrJoin)
{
    // The member belongs to this one business only, so after leaving there is none left to open.
    signInAsMember(newUser(QStringLiteral("leaver")), {QStringLiteral("add_item")});
    HomeShell *shell = openWorkspace();
    ASSERT_TRUE(shell);
    tap(shell, QStringLiteral("navItem:Leave Business"));
    answerDialog(true);
    // The page is looked up on every poll, because the workspace is replaced while the wait runs.
    WAIT_EQ(settledPage()->objectName(), QStringLiteral("BusinessAccessScreen"), 20000);
}

TEST_F(Workspace, BackFromJoinRestartsFromTheSidebarButNotFromTheDrawer)
{
    signIn(newUser(QStringLiteral("owner")));
    createBusiness(QStringLiteral("Das Pharmacy"));
    HomeShell *shell = openWorkspace();
    ASSERT_TRUE(shell);
    // The top of the stack is the gate, and the shell is the page within it. A restart shows as a
    // new gate, so this pointer is what tells the two outcomes apart.
    QWidget *gate = Navigator::top();

    // Sidebar: coming back without joining restarts the workspace through the start gate.
    tap(shell, QStringLiteral("businessSwitcher"));
    tap(shell, QStringLiteral("dropdownAction:Join a Business"));
    ASSERT_EQ(Navigator::top()->objectName(), "JoinTeamScreen");
    tap(Navigator::top(), QStringLiteral("backButton"));
    // Both conditions are needed: the old gate is an AuthGate as well, and a differing top could
    // also be the join screen.
    WAIT_UNTIL(Navigator::top() != gate && qobject_cast<AuthGate *>(Navigator::top()), 5000);
    // The earlier shell belonged to the old gate, so the pointer is taken again before any further
    // use.
    shell = qobject_cast<HomeShell *>(settledPage());
    ASSERT_TRUE(shell);

    // Drawer: the workspace stays as it was. Delete Business likewise comes back to it.
    host->resize(1000, 720);
    WAIT_UNTIL(shell->appBarFrame(), 5000);
    // The restart above brought a new gate, and this is the one that must survive both passes.
    gate = Navigator::top();
    for (const char *action : {"dropdownAction:Join a Business", "dropdownAction:Delete Business"}) {
        SCOPED_TRACE(action);
        tap(shell, QStringLiteral("menuButton"));
        tap(shell->appBarFrame()->drawer(), QStringLiteral("businessSwitcher"));
        // The drawer is asked for again at each step instead of being kept, in case opening the
        // dropdown rebuilds it.
        tap(shell->appBarFrame()->drawer(), QString::fromLatin1(action));
        EXPECT_FALSE(shell->appBarFrame()->isDrawerOpen()) << "the drawer closes itself first";
        // The action's page is pushed above the gate and doesn't replace it, so its back button
        // has something to return to.
        ASSERT_EQ(Navigator::depth(), 2);
        tap(Navigator::top(), QStringLiteral("backButton"));
        settleEvents(); // the action resumes through a queued signal: a restart would happen here
        EXPECT_EQ(Navigator::top(), gate);
        // The same gate and also the same shell inside it: nothing was rebuilt behind the pushed
        // page.
        EXPECT_EQ(currentPage(), shell);
    }
}

TEST(MemberHomeView, GreetingOfTheHourInIndia)
{
    const struct {
        int hour, minute;
        const char *greeting;
    } cases[] = {{0, 0, "Good Morning"},    {11, 59, "Good Morning"},   {12, 0, "Good Afternoon"},
                 {16, 59, "Good Afternoon"}, {17, 0, "Good Evening"},  {23, 59, "Good Evening"}};
    // The greeting changes at 12:00 and at 17:00, checked a minute before and on the hour. The
    // hour is taken as given, without a shift from UTC: with one, 12:00 would become 17:30 and
    // read "Good Evening".
    for (const auto &c : cases)
        EXPECT_EQ(MemberHomeView::greetingAt(QDateTime(QDate(2026, 1, 5), QTime(c.hour, c.minute), Qt::UTC)),
                  QString::fromLatin1(c.greeting))
            << c.hour << ":" << c.minute;
}
