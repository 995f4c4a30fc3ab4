/*
 * Maps section keys to titles, page identities and the functions that make their screens. One
 * static table feeds the key list, the known-key test and createScreen, so a new row serves all
 * three. The caller compares identities to decide whether a page can stay, and calls createScreen
 * when it cannot.
 */
#include "SectionTable.h"

#include "screens/business/BusinessProfileScreen.h"
#include "screens/dashboard/DashboardScreen.h"
#include "screens/invoices/BillingScreen.h"
#include "screens/invoices/ScopedReceivePaymentScreen.h"
#include "screens/items/ItemsScreen.h"
#include "screens/ledger/AccountsLedgerScreen.h"
#include "screens/orders/OrdersScreen.h"
#include "screens/parties/CustomersSuppliersScreen.h"
#include "screens/reports/ReportsScreen.h"
#include "screens/store/DizuRovurazaScreen.h"
#include "screens/purchases/ExpensesScreen.h"
#include "screens/quotations/QuotationsScreen.h"
#include "screens/taxes/TaxesScreen.h"
#include "screens/team/TeamMembersScreen.h"
#include "screens/workspace/AboutScreen.h"
#include "screens/workspace/MemberHomeView.h"
#include "services/team/TeamService.h"

namespace {

using MakeScreen = QWidget *(*)(const QString &section, const SectionTable::Navigate &navigate);

// Gives screens that need no arguments the signature the table stores. The screen is made without
// a parent, so the caller has to place it in a widget or delete it.
template <typename Screen>
QWidget *screen(const QString &, const SectionTable::Navigate &)
{
    return new Screen;
}

// The dashboard's cards open other sections.
QWidget *dashboard(const QString &, const SectionTable::Navigate &navigate)
{
    return new DashboardScreen(navigate);
}

QWidget *businessProfile(const QString &, const SectionTable::Navigate &navigate)
{
    auto *profile = new BusinessProfileScreen;
    // The callback holds its own copy of navigate, as the reference ends with this call. Opening
    // Settings from Settings leaves the identity unchanged, so the shell keeps this page and
    // refreshes only the frame around it.
    profile->setOnRenamed([navigate] { navigate(QStringLiteral("Settings")); }); // the frame shows the new name
    return profile;
}

struct Section {
    QString key;
    MakeScreen make;
};

// In the order the workspace lists them.
const QList<Section> &sections()
{
    static const QList<Section> list{
        {QStringLiteral("Home"), &screen<MemberHomeView>},
        {QStringLiteral("Dashboard"), &dashboard},
        {QStringLiteral("Items"), &screen<ItemsScreen>},
        {QStringLiteral("Orders"), &screen<OrdersScreen>},
        {QStringLiteral("Quotations"), &screen<QuotationsScreen>},
        {QStringLiteral("Billing"), &screen<BillingScreen>},
        {QStringLiteral("Receive Payment"), &screen<ScopedReceivePaymentScreen>},
        {QStringLiteral("Customers & Suppliers"), &screen<CustomersSuppliersScreen>},
        {QStringLiteral("Taxes"), &screen<TaxesScreen>},
        {QStringLiteral("Ledger"), &screen<AccountsLedgerScreen>},
        {QStringLiteral("Expenses"), &screen<ExpensesScreen>},
        {QStringLiteral("Reports"), &screen<ReportsScreen>},
        {QStringLiteral("Settings"), &businessProfile},
        {QStringLiteral("DizuRovuraza"), &screen<DizuRovurazaScreen>},
        {QStringLiteral("Team"), &screen<TeamMembersScreen>},
        {QStringLiteral("About"), &screen<AboutScreen>},
    };
    return list;
}

} // namespace

const QStringList &SectionTable::keys()
{
    // Collected from the table on the first call and kept, so the keys cannot drift from the
    // screens.
    static const QStringList list = [] {
        QStringList keys;
        for (const Section &section : sections())
            keys.append(section.key);
        return keys;
    }();
    return list;
}

bool SectionTable::isKnown(const QString &section)
{
    return keys().contains(section);
}

QString SectionTable::titleOf(const QString &section)
{
    if (section == QLatin1String("Ledger"))
        return QStringLiteral("Accounts Ledger");
    if (section == QLatin1String("Settings"))
        return QStringLiteral("Business Profile");
    return section;
}

QString SectionTable::identityOf(const QString &section, const QString &activeBusinessId)
{
    // "Ledger" in business "b1" gives "Ledger:b1", so a switch to "b2" builds a new page. "About"
    // stays "About" and its page survives the switch; an unknown key is returned bare too.
    if (section == QLatin1String("About") || !isKnown(section))
        return section;
    return section + QLatin1Char(':') + activeBusinessId;
}

QWidget *SectionTable::createScreen(const QString &section, const Navigate &navigate)
{
    for (const Section &entry : sections()) {
        if (entry.key == section)
            return entry.make(section, navigate);
    }
    // The recursion ends after one step because both keys are in the table. Renaming or removing
    // either row would make it endless.
    return createScreen(TeamService::isMember() ? QStringLiteral("Home") : QStringLiteral("Dashboard"), navigate);
}
