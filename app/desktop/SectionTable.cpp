#include "SectionTable.h"

#include "screens/business/BusinessProfileScreen.h"
#include "screens/invoices/BillingScreen.h"
#include "screens/invoices/ScopedReceivePaymentScreen.h"
#include "screens/items/ItemsScreen.h"
#include "screens/ledger/AccountsLedgerScreen.h"
#include "screens/orders/OrdersScreen.h"
#include "screens/parties/CustomersSuppliersScreen.h"
#include "screens/purchases/ExpensesScreen.h"
#include "screens/quotations/QuotationsScreen.h"
#include "screens/taxes/TaxesScreen.h"
#include "screens/team/TeamMembersScreen.h"
#include "screens/workspace/AboutScreen.h"
#include "screens/workspace/MemberHomeView.h"
#include "screens/workspace/SectionPlaceholders.h"
#include "services/team/TeamService.h"

const QStringList &SectionTable::keys()
{
    static const QStringList list{
        QStringLiteral("Home"),     QStringLiteral("Dashboard"),       QStringLiteral("Items"),
        QStringLiteral("Orders"),   QStringLiteral("Quotations"),      QStringLiteral("Billing"),
        QStringLiteral("Receive Payment"), QStringLiteral("Customers & Suppliers"), QStringLiteral("Taxes"),
        QStringLiteral("Ledger"),   QStringLiteral("Expenses"),        QStringLiteral("Reports"),
        QStringLiteral("Settings"), QStringLiteral("DizuRovuraza"),    QStringLiteral("Team"),
        QStringLiteral("About"),
    };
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
    if (section == QLatin1String("About") || !isKnown(section))
        return section;
    return section + QLatin1Char(':') + activeBusinessId;
}

QWidget *SectionTable::createScreen(const QString &section, const Navigate &navigate)
{
    if (section == QLatin1String("Home"))
        return new MemberHomeView;
    if (section == QLatin1String("Dashboard"))
        return SectionPlaceholders::sectionPage(titleOf(section));
    if (section == QLatin1String("Items"))
        return new ItemsScreen;
    if (section == QLatin1String("Orders"))
        return new OrdersScreen;
    if (section == QLatin1String("Quotations"))
        return new QuotationsScreen;
    if (section == QLatin1String("Billing"))
        return new BillingScreen;
    if (section == QLatin1String("Receive Payment"))
        return new ScopedReceivePaymentScreen;
    if (section == QLatin1String("Customers & Suppliers"))
        return new CustomersSuppliersScreen;
    if (section == QLatin1String("Taxes"))
        return new TaxesScreen;
    if (section == QLatin1String("Ledger"))
        return new AccountsLedgerScreen;
    if (section == QLatin1String("Expenses"))
        return new ExpensesScreen;
    if (section == QLatin1String("Reports"))
        return SectionPlaceholders::sectionPage(titleOf(section));
    if (section == QLatin1String("Settings")) {
        auto *profile = new BusinessProfileScreen;
        profile->setOnRenamed([navigate] { navigate(QStringLiteral("Settings")); }); // the frame shows the new name
        return profile;
    }
    if (section == QLatin1String("DizuRovuraza"))
        return SectionPlaceholders::sectionPage(titleOf(section));
    if (section == QLatin1String("Team"))
        return new TeamMembersScreen;
    if (section == QLatin1String("About"))
        return new AboutScreen;
    return createScreen(TeamService::isMember() ? QStringLiteral("Home") : QStringLiteral("Dashboard"), navigate);
}
