// The quotation and order pages the section walk does not reach, in the states a shop owner sees
// them in: the editors with a customer and lines (tax on and off), a stored quotation edited and
// shown, a number already taken, suggestions under the search fields, and the invoice and purchase-bill editors with lines.
#include "LookFixture.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/orders/CreateOrderScreen.h"
#include "screens/purchases/PurchaseBillScreen.h"
#include "screens/quotations/CreateQuotationScreen.h"
#include "screens/quotations/QuotationDetailScreen.h"
#include "services/quotations/QuotationService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <functional>

namespace {

struct Stock {
    QList<Item> items;
    Customer customer;
    Supplier supplier;
};

} // namespace

class LookSales : public Look {
protected:
    Stock stock()
    {
        Stock read;
        read.items = awaitTask(ItemService::getItemsPaginated(10, QString(), 0)).items;
        std::sort(read.items.begin(), read.items.end(), [](const Item &a, const Item &b) { return a.name < b.name; });
        read.customer = awaitTask(CustomerService::getCustomers()).value(0);
        read.supplier = awaitTask(SupplierService::getSuppliers()).value(0);
        return read;
    }

    // Opens `page`, waits until `loaded`, lets `fill` put the page in its state, then looks.
    template <typename Page>
    void openFilled(const QString &name, Page *page, std::function<void(Page *)> fill)
    {
        QCoro::Task<QVariant> shown = Navigator::push(page);
        WAIT_UNTIL(Navigator::top() == page, 5000);
        WAIT_UNTIL(!page->isLoading(), 15000);
        if (fill)
            fill(page);
        look(name);
        Navigator::popTop();
        WAIT_UNTIL(Navigator::top() != page, 5000);
    }

    QuotationBundle storeQuotation(const Stock &read)
    {
        Quotation quotation;
        quotation.customerName = read.customer.name;
        quotation.customerPhone = read.customer.phone;
        quotation.customerId = read.customer.id;
        quotation.notes = QStringLiteral("Delivery within a week");
        quotation.validityDate = QStringLiteral("2030-01-31");
        QList<QuotationLine> lines;
        for (const Item &item : read.items) {
            QuotationLine line;
            line.itemId = item.id;
            line.itemNameSnapshot = item.name;
            line.sellPriceSnapshot = item.sellPrice;
            line.quantity = 2;
            line.lineTotal = item.sellPrice * 2;
            quotation.subtotal += line.lineTotal;
            lines << line;
        }
        quotation.grandTotal = quotation.subtotal;
        const qint64 id = awaitTask(QuotationService::createQuotation(quotation, lines))
                              .value(QStringLiteral("quotation_id"))
                              .toInteger();
        return *awaitTask(QuotationService::getQuotationBundle(id));
    }
};

TEST_F(LookSales, QuotationAndOrderPagesWithLinesTakeTheirLookFromTheApplicationSheet)
{
    const Shop shop = openShop();
    // Pages open over the home shell, as the application opens them.
    ASSERT_NE(openGate(), nullptr);
    const Stock read = stock();
    ASSERT_EQ(read.items.size(), 2);
    const QuotationBundle stored = storeQuotation(read);
    const OrderBundle order = *awaitTask(OrderService::getOrderBundle(shop.orderId));

    const auto quotationWithLines = [&](CreateQuotationScreen *editor) {
        editor->_selectCustomer(read.customer);
        for (const Item &item : read.items)
            editor->_addItem(item);
        editor->_addItem(read.items[0]);
    };
    const auto orderWithLines = [&](CreateOrderScreen *editor) {
        editor->_selectCustomer(read.customer);
        for (const Item &item : read.items)
            editor->_addItem(item);
        editor->_addItem(read.items[0]);
    };
    for (const bool tax : {true, false}) {
        const QString taxed = tax ? QStringLiteral(" (tax on)") : QStringLiteral(" (tax off)");
        TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = $1",
                                   {tax ? QByteArray("true") : QByteArray("false")});
        openFilled<CreateQuotationScreen>("Quotation editor with lines" + taxed, new CreateQuotationScreen,
                                          quotationWithLines);
        openFilled<CreateQuotationScreen>("Quotation edited" + taxed,
                                          new CreateQuotationScreen(stored.quotation, stored.lines), nullptr);
        openPage("Quotation detail" + taxed, new QuotationDetailScreen(*stored.quotation.id));
    }
    openFilled<CreateOrderScreen>("Order editor with lines", new CreateOrderScreen, orderWithLines);
    // The line cards themselves, scrolled into view.
    openFilled<CreateOrderScreen>("Order lines", new CreateOrderScreen, [&](CreateOrderScreen *editor) {
        orderWithLines(editor);
        reveal(editor->findChild<QWidget *>("orderLineCards"));
    });
    openFilled<CreateQuotationScreen>("Quotation lines", new CreateQuotationScreen, [&](CreateQuotationScreen *editor) {
        quotationWithLines(editor);
        reveal(editor->findChild<QWidget *>("lineCards"));
    });
    openFilled<CreateOrderScreen>("Order edited", new CreateOrderScreen(order.order, order.items), nullptr);
    openFilled<CreateQuotationScreen>("Quotation number taken", new CreateQuotationScreen,
                                      [&](CreateQuotationScreen *editor) {
                                          editor->_setManualNumber(true);
                                          auto *number = editor->findChild<QLineEdit *>("quotationNumberField");
                                          number->setText(stored.quotation.quotationNumber);
                                          auto *mark = editor->findChild<QLabel *>("numberMark");
                                          WAIT_EQ(mark->text(), QStringLiteral("✗"), 10000);
                                      });
    // The customer and item suggestions under their fields.
    const auto suggesting = [&](SalesDocEditor *editor) {
        editor->findChild<QLineEdit *>("customerNameField")->setText(QStringLiteral("Asha"));
        WAIT_UNTIL(editor->findChild<QPushButton *>("customerSuggestion") != nullptr, 10000);
        editor->findChild<QLineEdit *>("itemSearchField")->setText(QStringLiteral("Rice"));
        WAIT_UNTIL(editor->findChild<QPushButton *>("itemSuggestion") != nullptr, 10000);
    };
    openFilled<CreateQuotationScreen>("Quotation editor suggesting", new CreateQuotationScreen, suggesting);
    openFilled<CreateOrderScreen>("Order editor suggesting", new CreateOrderScreen, suggesting);
    openFilled<CreateInvoiceScreen>("Invoice editor with lines", new CreateInvoiceScreen,
                                    [&](CreateInvoiceScreen *editor) {
                                        editor->selectCustomer(read.customer);
                                        for (const Item &item : read.items)
                                            editor->addItem(item);
                                    });
    openFilled<CreateInvoiceScreen>("Invoice lines", new CreateInvoiceScreen, [&](CreateInvoiceScreen *editor) {
        for (const Item &item : read.items)
            editor->addItem(item);
        // The cards of the lines now: those rebuilt away are gone once there are two.
        WAIT_UNTIL(editor->findChildren<QLabel *>("lineName").size() == 2, 5000);
        reveal(editor->findChildren<QLabel *>("lineName").first()->parentWidget());
    });
    openFilled<PurchaseBillScreen>("Purchase bill with lines", new PurchaseBillScreen, [&](PurchaseBillScreen *editor) {
        WAIT_UNTIL(editor->findChild<QWidget *>("purchaseForm") && editor->findChild<QWidget *>("purchaseForm")->isVisible(),
                   15000);
        editor->_selectSupplier(read.supplier);
        for (const Item &item : read.items)
            editor->_addItemToBill(item);
        editor->_addItemToBill(read.items[0]);
        // The cards of the lines now: those rebuilt away are gone once there are two.
        WAIT_UNTIL(editor->findChildren<QLabel *>("lineName").size() == 2, 5000);
        reveal(editor->findChildren<QLabel *>("lineName").first()->parentWidget());
    });
}

// The purchase-bill editor in the states its lines and searches take: a GST bill whose lines
// hold each price type, and the supplier and item suggestions open under their fields.
TEST_F(LookSales, PurchaseBillLinesAndSuggestionsTakeTheirLookFromTheApplicationSheet)
{
    openShop();
    ASSERT_NE(openGate(), nullptr);
    const Stock read = stock();
    ASSERT_EQ(read.items.size(), 2);
    const auto formShown = [](PurchaseBillScreen *editor) {
        WAIT_UNTIL(editor->findChild<QWidget *>("purchaseForm") && editor->findChild<QWidget *>("purchaseForm")->isVisible(),
                   15000);
    };
    openFilled<PurchaseBillScreen>("Purchase GST bill lines", new PurchaseBillScreen, [&](PurchaseBillScreen *editor) {
        editor->_chooseBillType(true);
        formShown(editor);
        editor->_selectSupplier(read.supplier);
        for (const Item &item : read.items)
            editor->_addItemToBill(item);
        WAIT_UNTIL(editor->findChildren<QPushButton *>("pricing:exclusive").size() == 2, 5000);
        // The second line taken exclusive of tax: one card shows each price type chosen.
        QTest::mouseClick(editor->findChildren<QPushButton *>("pricing:exclusive").last(), Qt::LeftButton);
        // The lines are drawn again, the second with its choice: the cards drawn before are gone.
        WAIT_UNTIL(std::ranges::any_of(editor->findChildren<QPushButton *>("pricing:exclusive"),
                                       [](QPushButton *option) { return option->isChecked(); }),
                   5000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WAIT_UNTIL(editor->findChildren<QLabel *>("lineName").size() == 2, 5000);
        reveal(editor->findChildren<QLabel *>("lineName").first()->parentWidget());
    });
    // A list shows only while its field has the keyboard: the field's caret is held still so
    // the picture settles.
    const auto flashAgain = qScopeGuard([flashTime = QApplication::cursorFlashTime()] {
        QApplication::setCursorFlashTime(flashTime);
    });
    QApplication::setCursorFlashTime(0);
    const auto suggesting = [&](const char *field, const char *list, const QString &typed) {
        return [=, this](PurchaseBillScreen *editor) {
            editor->_chooseBillType(false);
            formShown(editor);
            auto *line = editor->findChild<QLineEdit *>(field);
            reveal(line);
            line->setFocus();
            QTest::keyClicks(line, typed);
            WAIT_UNTIL(editor->findChild<QWidget *>(list) && editor->findChild<QWidget *>(list)->isVisible(), 10000);
            reveal(editor->findChild<QWidget *>(list));
        };
    };
    openFilled<PurchaseBillScreen>("Purchase bill suggesting suppliers", new PurchaseBillScreen,
                                   suggesting("supplierNameField", "supplierSuggestions", QStringLiteral("Rao")));
    openFilled<PurchaseBillScreen>("Purchase bill suggesting items", new PurchaseBillScreen,
                                   suggesting("itemSearchField", "itemSuggestions", QStringLiteral("Rice")));
}
