// The pages of the lists, parties, ledgers, the business's own pages, the store, the reports and
// the dashboard that the sections do not show on opening: details, their tabs and states, and
// the sheets and dialogs they open, each taking its look from the application's sheet.
#include "LookFixture.h"
#include "screens/auth/LoginScreen.h"
#include "screens/auth/OtpVerificationScreen.h"
#include "screens/business/BusinessAccessScreen.h"
#include "screens/business/BusinessProfileScreen.h"
#include "screens/business/CreateBusinessScreen.h"
#include "screens/business/DeletionScreen.h"
#include "screens/business/SignatureDrawScreen.h"
#include "screens/ledger/AccountLedgerDetailScreen.h"
#include "screens/ledger/LedgerSheets.h"
#include "screens/ledger/TaxLedgerScreens.h"
#include "screens/ledger/UdharDetailScreen.h"
#include "screens/parties/CustomersSuppliersScreen.h"
#include "screens/parties/PartyDetailScreen.h"
#include "screens/parties/PartyFormScreen.h"
#include "screens/parties/PartyManageDialog.h"
#include "screens/reports/OutstandingReportScreen.h"
#include "screens/reports/SalesReportScreen.h"
#include "screens/store/DizuRovurazaScreen.h"
#include "screens/taxes/TaxesScreen.h"
#include "screens/team/AddTeamMemberScreen.h"
#include "screens/team/JoinTeamScreen.h"
#include "screens/team/TeamMembersScreen.h"
#include "screens/workspace/AboutScreen.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/ledger/UdharService.h"
#include "services/parties/CustomerService.h"
#include "widgets/BottomSheet.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <functional>

namespace {

// Presses the button named `name` under `root`, when there is one.
bool press(QWidget *root, const QString &name)
{
    // findChild gives the first match only. If that one is hidden the answer is false, even if
    // another of the same name is visible.
    auto *button = root->findChild<QAbstractButton *>(name);
    if (!button || !button->isVisible())
        return false;
    // click does nothing on a disabled button, so true means the button was found and visible, not
    // that it acted.
    button->click();
    return true;
}

} // namespace

// Adds to the base fixture the ways these tests open things: a page looked at once more after each
// step, and a sheet that lies over the host instead of on the navigator's stack.
class LookRecords : public Look {
protected:
    // A shop, under a plain first page the pages open over, in a window tall enough to show a
    // page's lists below its head.
    void openTallShop()
    {
        // The ids openShop returns are dropped, since these tests read the records they need back
        // from the services.
        openShop();
        host->resize(1280, 1600);
        Navigator::replaceStack(new QWidget);
    }

    // Opens `page`, looks at it, and at it again after each step (a tab pressed, a state set).
    void openWithSteps(const QString &name, QWidget *page,
                       const QList<std::pair<QString, std::function<void(QWidget *)>>> &steps)
    {
        // The page is pushed once and stays open for all its steps, so each step starts from the
        // state the one before it left. The order of the steps therefore matters.
        QCoro::Task<QVariant> shown = Navigator::push(page);
        WAIT_UNTIL(Navigator::top() == page, 5000);
        look(name);
        for (const auto &[step, act] : steps) {
            act(page);
            // The step's name is added to the page's, as in "Ledger cash entries", so each state
            // gets a picture file of its own.
            look(name + QStringLiteral(" ") + step);
        }
        Navigator::popTop();
        WAIT_UNTIL(Navigator::top() != page, 5000);
    }

    // Looks at a sheet opened over the host, then closes it.
    template <typename Open>
    void openSheet(const QString &name, Open open)
    {
        // Open is a template parameter because each caller passes its own lambda, and the sheets'
        // tasks need not share a type. The task is held here while the sheet is open.
        auto task = open();
        BottomSheet *sheet = nullptr;
        // The assignment sits inside the condition so that every poll searches again, and the
        // sheet is set by the time the wait succeeds.
        WAIT_UNTIL((sheet = host->findChild<BottomSheet *>()) != nullptr && sheet->isVisible(), 5000);
        look(name);
        BottomSheet::close(sheet->content());
        // Waiting until the sheet is gone keeps the next openSheet from finding this one instead
        // of its own.
        WAIT_UNTIL(host->findChild<BottomSheet *>() == nullptr, 5000);
    }
};

TEST_F(LookRecords, LedgersAndTheirSheetsTakeTheirLookFromTheApplicationSheet)
{
    openTallShop();
    // The entries are made before any page opens, so the ledgers have figures to show: 500 of cash
    // in, and a bank opening balance of 2500.
    awaitTask(AccountsLedgerService::createManualEntry(AccountType::cash, LedgerDirection::in, 500, QStringLiteral("Float")));
    awaitTask(AccountsLedgerService::setOpeningBalance(AccountType::bank, 2500));
    // One loan given and one taken, so the detail page is seen for both directions.
    awaitTask(UdharService::giveUdhar(QStringLiteral("Ramesh"), 800, QStringLiteral("cash"), QStringLiteral("Festival")));
    awaitTask(UdharService::takeUdhar(QStringLiteral("Kiran"), 300, QStringLiteral("bank"), QStringLiteral("Stock")));
    // Read back because the detail page is built from a stored entry.
    const QList<UdharEntry> loans = awaitTask(UdharService::getAllEntries());
    ASSERT_FALSE(loans.isEmpty());

    // Makes a step that presses the named button. The name is captured by value because the step
    // runs after this lambda has returned. The result of press is not used, so when the button is
    // not shown the page is looked at as it stands.
    const auto tab = [](const QString &name) { return [name](QWidget *page) { press(page, name); }; };
    openWithSteps(QStringLiteral("Ledger cash"), new AccountLedgerDetailScreen(AccountType::cash),
                  {{QStringLiteral("entries"), tab(QStringLiteral("tabOther"))},
                   {QStringLiteral("opening editor"), tab(QStringLiteral("openingToggleButton"))},
                   {QStringLiteral("note editor"), tab(QStringLiteral("editNoteButton"))}});
    openWithSteps(QStringLiteral("Ledger bank"), new AccountLedgerDetailScreen(AccountType::bank),
                  {{QStringLiteral("entries"), tab(QStringLiteral("tabOther"))}});
    // Both ledgers take the same two tabs, and the type in the name keeps their pictures apart.
    for (const QString &type : {AccountType::receivable, AccountType::liability})
        openWithSteps(QStringLiteral("Ledger ") + type, new AccountLedgerDetailScreen(type),
                      {{QStringLiteral("invoices"), tab(QStringLiteral("tabInvoices"))},
                       {QStringLiteral("other"), tab(QStringLiteral("tabOther"))}});
    openPage(QStringLiteral("Ledger input tax"), new AccountLedgerDetailScreen(QStringLiteral("input_cgst_credit")));
    openPage(QStringLiteral("Input tax credit"), new InputTaxCreditScreen);
    openPage(QStringLiteral("Output tax liability"), new OutputTaxLiabilityScreen);
    // The person's name is part of the page name, so the two loans are saved as
    // udhar-detail-ramesh.png and udhar-detail-kiran.png.
    for (const UdharEntry &loan : loans)
        openPage(QStringLiteral("Udhar detail ") + loan.personName, new UdharDetailScreen(loan));

    // A plain pointer to the host window, taken once for the lambdas below to use as the sheets'
    // parent.
    QWidget *over = &*host;
    openSheet(QStringLiteral("Entry sheet"), [&] {
        return AccountEntryDialog::open(over, QStringLiteral("Add Entry"), QStringLiteral("Cash in Hand"), LedgerDirection::in);
    });
    openSheet(QStringLiteral("Transfer sheet"), [&] { return TransferDialog::open(over, QStringLiteral("cash_to_bank")); });
    openSheet(QStringLiteral("Lend sheet"), [&] { return UdharDialog::open(over, UdharDialog::Mode::Give); });
    // The name and the 800 are those of the loan given to Ramesh above.
    openSheet(QStringLiteral("Repay sheet"), [&] {
        return UdharPaymentDialog::open(over, QStringLiteral("Receive Payment"), QStringLiteral("Receive"),
                                        QStringLiteral("Received In"), QStringLiteral("Ramesh"), 800);
    });
}

TEST_F(LookRecords, PartiesAndTheBusinessPagesTakeTheirLookFromTheApplicationSheet)
{
    openTallShop();
    const QList<Customer> customers = awaitTask(CustomerService::getCustomers());
    ASSERT_FALSE(customers.isEmpty());

    // The customers are pictured first, as the page opens, and then the suppliers after their tab
    // is pressed.
    openWithSteps(QStringLiteral("Parties"), new CustomersSuppliersScreen,
                  {{QStringLiteral("suppliers"), [](QWidget *page) { press(page, QStringLiteral("suppliersTab")); }}});
    openPage(QStringLiteral("Party detail"), new PartyDetailScreen(Party(customers.first())));
    openPage(QStringLiteral("Edit customer"), new PartyFormScreen(Party(customers.first()), true));

    // The dialog is made inside ask, so it has to be looked up under the host. The task is held
    // and not awaited, since the dialog is only closed further down, when lookAtDialog rejects it.
    auto manage = PartyManageDialog::ask(&*host, QStringLiteral("customer"), customers.first().name);
    QDialog *dialog = nullptr;
    WAIT_UNTIL((dialog = host->findChild<PartyManageDialog *>()) != nullptr, 5000);
    lookAtDialog(QStringLiteral("Party manage dialog"), dialog);

    openPage(QStringLiteral("Business profile"), new BusinessProfileScreen);
    // The same screen as the line above, built with its flag set, under another name so both
    // pictures are kept.
    openPage(QStringLiteral("Business onboarding"), new BusinessProfileScreen(true));
    openPage(QStringLiteral("Create business"), new CreateBusinessScreen);
    openPage(QStringLiteral("Business access"), new BusinessAccessScreen);
    // openPage only looks at a page and pops it. Nothing on the two delete pages is pressed.
    openPage(QStringLiteral("Delete account"), new DeleteAccountScreen);
    openPage(QStringLiteral("Delete business"), new DeleteBusinessScreen(QStringLiteral("b"), QStringLiteral("Mehta General Store")));
    openPage(QStringLiteral("Signature"), new SignatureDrawScreen);
}

TEST_F(LookRecords, TeamTaxesStoreReportsAndSignInTakeTheirLookFromTheApplicationSheet)
{
    openTallShop();
    // Invited before the team page opens, so the invitation is already stored when that page
    // loads.
    invite(QStringLiteral("ravi@example.com"), {QStringLiteral("add_item")});
    openPage(QStringLiteral("Team members"), new TeamMembersScreen);
    openPage(QStringLiteral("Add team member"), new AddTeamMemberScreen);
    openPage(QStringLiteral("Join team"), new JoinTeamScreen);

    // Pushed by hand because openPage pops the page right after looking, and here it must stay on
    // the stack while its sheet is open.
    auto *taxes = new TaxesScreen;
    QCoro::Task<QVariant> shown = Navigator::push(taxes);
    WAIT_UNTIL(Navigator::top() == taxes, 5000);
    look(QStringLiteral("Taxes page"));
    auto *sheet = new AddTaxSheet(taxes);
    // open returns at once, unlike exec, so the test can go on. lookAtDialog then waits for the
    // sheet to show and rejects it before the page under it is popped.
    sheet->open();
    lookAtDialog(QStringLiteral("Add tax sheet"), sheet);
    Navigator::popTop();
    WAIT_UNTIL(Navigator::top() != taxes, 5000);

    const auto tab = [](const QString &name) { return [name](QWidget *page) { press(page, name); }; };
    openWithSteps(QStringLiteral("Store"), new DizuRovurazaScreen,
                  {{QStringLiteral("orders"), tab(QStringLiteral("storeTab:Orders"))},
                   {QStringLiteral("settings"), tab(QStringLiteral("storeTab:Settings"))}});
    openPage(QStringLiteral("Sales report"), new SalesReportScreen);
    openPage(QStringLiteral("Outstanding report"), new OutstandingReportScreen);
    openPage(QStringLiteral("About"), new AboutScreen);
    // The sign-in pages are opened directly, like any other page, while the shop's owner is still
    // signed in.
    openPage(QStringLiteral("Login"), new LoginScreen);
    openPage(QStringLiteral("Otp"), new OtpVerificationScreen(QStringLiteral("owner@example.com")));
}
