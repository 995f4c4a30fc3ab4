// The application's look comes from one place: the theme's style sheet, which styles widgets by
// role. Every section, editor and detail page of a small shop is opened as the application shows
// it, and no widget on it may carry a style sheet of its own.
#include "LookFixture.h"
#include "desktop/DesktopShell.h"
#include "desktop/HomeShell.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/invoices/InvoiceDetailScreen.h"
#include "screens/items/AddItemScreen.h"
#include "screens/orders/CreateOrderScreen.h"
#include "screens/orders/OrderDetailScreen.h"
#include "screens/parties/PartyFormScreen.h"
#include "screens/purchases/AddExpenseScreen.h"
#include "screens/purchases/PurchaseBillDetailScreen.h"
#include "screens/purchases/PurchaseBillScreen.h"
#include "screens/quotations/CreateQuotationScreen.h"
#include "screens/quotations/QuotationDetailScreen.h"
#include "widgets/Pressable.h"

#include <functional>

// Walks the shop in two passes. The first presses the shell's navigation entries one after another
// and looks at each section once the shell reports it shown; the second builds editors and detail
// pages and hands each to openPage. The shop has to be opened first, because the gate must lead to
// a HomeShell and the detail pages need the ids of the shop's invoice and order.
TEST_F(Look, EachSectionEditorAndDetailTakesItsLookFromTheApplicationSheet)
{
    const Shop shop = openShop();
    auto *shell = qobject_cast<HomeShell *>(openGate());
    ASSERT_TRUE(shell) << "the gate showed " << pageName().toStdString();

    const QStringList sections{"Dashboard", "Items",  "Billing", "Orders",  "Receive Payment", "Quotations",
                               "Customers & Suppliers", "Taxes",   "Ledger",  "Expenses",        "Reports",
                               "Team",      "Settings"};
    for (const QString &section : sections) {
        QWidget *row = nullptr;
        // The section text doubles as the entry's object name, so "Items" is found as
        // "navItem:Items"; a renamed entry runs into the timeout here.
        WAIT_UNTIL((row = shell->findChild<QWidget *>(QStringLiteral("navItem:") + section)) != nullptr, 5000);
        auto *entry = dynamic_cast<Pressable *>(row);
        ASSERT_TRUE(entry) << section.toStdString();
        entry->press();
        // Without this wait the look could be taken of the previous section, under the new one's
        // name.
        WAIT_EQ(shell->shownSection(), section, 5000);
        look(section);
    }

    // Factories rather than ready widgets: each page is built only when the loop reaches it, and
    // the declared return type lets different screens share one table.
    const std::pair<QString, std::function<QWidget *()>> pages[] = {
        {"Invoice editor", [] { return new CreateInvoiceScreen; }},
        {"Invoice detail", [&] { return new InvoiceDetailScreen(shop.invoiceId); }},
        {"Order detail", [&] { return new OrderDetailScreen(shop.orderId); }},
        {"Add Item", [] { return new AddItemScreen; }},
        {"Add Expense", [] { return new AddExpenseScreen; }},
        {"Purchase Bill", [] { return new PurchaseBillScreen; }},
        {"Create Quotation", [] { return new CreateQuotationScreen; }},
        {"Create Order", [] { return new CreateOrderScreen; }},
        {"Add Customer", [] { return new PartyFormScreen(Customer(), false); }},
        {"Add Supplier", [] { return new PartyFormScreen(Supplier(), false); }},
    };
    for (const auto &[name, make] : pages)
        openPage(name, make());
}
