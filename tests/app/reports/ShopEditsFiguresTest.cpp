// Documents changed and undone after they were saved: an invoice edited up and down across two
// batches bought at different costs, with its price and its customer's state changed; an invoice
// with a receipt deleted; a purchase bill edited after part of its stock was sold; an untouched
// bill deleted and a sold-from one refused. After each step every figure the screens show is read
// back and checked to the paisa against figures worked out by hand.
#include "SmallShop.h"
#include "TaskFailure.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "screens/invoices/InvoiceEditorState.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/quotations/QuotationDetailScreen.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/items/StockReportService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/parties/PartyService.h"
#include "services/purchases/PurchaseBillService.h"
#include "services/quotations/QuotationPricing.h"
#include "services/quotations/QuotationService.h"
#include "services/reports/DashboardService.h"
#include "services/reports/ReportsService.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

using namespace SmallShop;

// Rice or soap before 5% tax, bought or sold on credit.
qint64 buy(const Supplier &supplier, const Item &item, double quantity, double price)
{
    return buyOnCredit(supplier, {{item, quantity, price, gst5}});
}

qint64 sell(const Customer &customer, const Item &item, double quantity, double price,
            std::optional<qint64> editing = std::nullopt)
{
    return SmallShop::sell(customer, {{item, quantity, price, "exclusive", gst5}}, 0, editing);
}

// What the shop holds after a step, in paise and units, worked out by hand.
struct Figures {
    const char *step;
    QList<double> batchesLeft;     // the rice batches' remaining units, oldest first
    qint64 stockValue;             // rice and, until its bill goes, 5 soap at 50
    qint64 cash, receivable, liability;
    qint64 inputTax;               // CGST and SGST credit, each
    qint64 outputIgst, outputCgst, outputSgst;
    qint64 awayDue, nearDue, supplierDue;
    qint64 sales, cogs, purchaseSubtotal;
};

void expectFigures(const Figures &expected, const Item &rice, const Customer &away, const Customer &near,
                   const Supplier &supplier, const QDateTime &from)
{
    SCOPED_TRACE(expected.step);
    double stockLeft = 0;
    QList<double> batchesLeft;
    for (const OpenStockBatch &batch : awaitTask(ItemService::getOpenBatchesForItem(*rice.id))) {
        batchesLeft.append(batch.remainingQuantity);
        stockLeft += batch.remainingQuantity;
    }
    EXPECT_EQ(batchesLeft, expected.batchesLeft);
    double listed = -1;
    for (const Item &item : awaitTask(ItemService::getItems()))
        if (item.id == rice.id)
            listed = item.stock;
    EXPECT_EQ(listed, stockLeft);
    qint64 valued = 0;
    for (const ItemStockValuation &valuation : awaitTask(ItemService::getOpenBatchValuations()))
        valued += paise(valuation.value);
    EXPECT_EQ(valued, expected.stockValue);
    EXPECT_EQ(paise(awaitTask(StockReportService::open(50)).summary.totalStockValue), expected.stockValue);

    QMap<QString, qint64> balance;
    for (const AccountBalance &account : awaitTask(AccountsLedgerService::getAllBalances()))
        balance.insert(account.accountType, paise(account.balance));
    EXPECT_EQ(balance.value("cash"), expected.cash);
    EXPECT_EQ(balance.value("bank"), 1000000);
    EXPECT_EQ(balance.value("receivable"), expected.receivable);
    EXPECT_EQ(balance.value("liability"), expected.liability);
    EXPECT_EQ(balance.value("input_cgst_credit"), expected.inputTax);
    EXPECT_EQ(balance.value("input_sgst_credit"), expected.inputTax);
    EXPECT_EQ(balance.value("output_igst_payable"), expected.outputIgst);
    EXPECT_EQ(balance.value("output_cgst_payable"), expected.outputCgst);
    EXPECT_EQ(balance.value("output_sgst_payable"), expected.outputSgst);

    EXPECT_EQ(paise(awaitTask(PartyService::summary(PartyKind::customers(), *away.id)).value("totalDue")),
              expected.awayDue);
    EXPECT_EQ(paise(awaitTask(PartyService::summary(PartyKind::customers(), *near.id)).value("totalDue")),
              expected.nearDue);
    EXPECT_EQ(paise(awaitTask(PartyService::summary(PartyKind::suppliers(), *supplier.id)).value("totalDue")),
              expected.supplierDue);
    EXPECT_EQ(paise(awaitTask(InvoiceService::getUnpaidInvoiceStats("all")).totalDue), expected.receivable);

    const qint64 outputTax = expected.outputIgst + expected.outputCgst + expected.outputSgst;
    const qint64 netWorth = expected.stockValue + expected.cash + 1000000 + expected.receivable
        + 2 * expected.inputTax - expected.liability - outputTax;
    const ReportsSnapshot snapshot = awaitTask(ReportsService::getSnapshot());
    EXPECT_EQ(paise(snapshot.cash), expected.cash);
    EXPECT_EQ(paise(snapshot.receivable), expected.receivable);
    EXPECT_EQ(paise(snapshot.liability), expected.liability);
    EXPECT_EQ(paise(snapshot.stockValue), expected.stockValue);
    EXPECT_EQ(paise(snapshot.netWorth), netWorth);
    const DashboardSnapshot dashboard = awaitTask(DashboardService::getSnapshot());
    EXPECT_EQ(paise(dashboard.receivable), expected.receivable);
    EXPECT_EQ(paise(dashboard.liability), expected.liability);
    EXPECT_EQ(paise(dashboard.todayProfit), expected.sales - expected.cogs);
    EXPECT_EQ(paise(dashboard.netWorth), netWorth);

    const ProfitLossReport period =
        awaitTask(ReportsService::getProfitLossReport(from, QDateTime::currentDateTimeUtc().addSecs(60)));
    EXPECT_EQ(paise(period.revenue), expected.sales);
    EXPECT_EQ(paise(period.taxCollected), outputTax);
    EXPECT_EQ(paise(period.cogs), expected.cogs);
    EXPECT_EQ(paise(period.grossProfit), expected.sales - expected.cogs);
    EXPECT_EQ(paise(period.purchaseSubtotal), expected.purchaseSubtotal);
    EXPECT_EQ(paise(period.purchaseTax), 2 * expected.inputTax);
}

void expectInvoice(qint64 id, qint64 grandTotal, qint64 tax, qint64 cost, const QString &state)
{
    SmallShop::expectInvoice(id, grandTotal, tax, cost);
    const std::optional<Invoice> invoice = awaitTask(InvoiceService::getInvoiceById(id));
    ASSERT_TRUE(invoice.has_value());
    EXPECT_EQ(paise(invoice->dueAmount), grandTotal - paise(invoice->paidAmount));
    EXPECT_EQ(invoice->customerState, state);
}

} // namespace

TEST(ShopEdits, ChangedAndUndoneDocumentsKeepEveryFigureToThePaisa)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const QDateTime from = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const auto [rice, soap, supplier, away, near] = SmallShop::open(world);

    // Rice 10 x 100 (1050 with tax) then 10 x 120 (1260), and soap 5 x 50 (262.50), all owed.
    const qint64 firstBill = buy(supplier, rice, 10, 100);
    ASSERT_GT(firstBill, 0);
    ASSERT_GT(buy(supplier, rice, 10, 120), 0);
    const qint64 soapBill = buy(supplier, soap, 5, 50);
    ASSERT_GT(soapBill, 0);
    const qint64 bought = 105000 + 126000 + 26250;

    // To Kerala, 8 x 150: 1200 and 60 of IGST, costing 8 x 100.
    const qint64 sale = sell(away, rice, 8, 150);
    ASSERT_GT(sale, 0);
    // In the shop's state, 2 x 150: 300 and 7.50 + 7.50, costing 2 x 100; 200 received in cash.
    const qint64 paidSale = sell(near, rice, 2, 150);
    ASSERT_GT(paidSale, 0);
    awaitTask(InvoiceService::receiveInvoicePayment(paidSale, 200, "cash", "Part payment"));
    expectInvoice(sale, 126000, 6000, 80000, "Kerala");
    expectFigures({"sold", {10}, 120000 + 25000, 520000, 126000 + 11500, bought, 2500 + 3000 + 625, 6000, 750, 750,
                   126000, 11500, bought, 120000 + 30000, 80000 + 20000, 100000 + 120000 + 25000},
                  rice, away, near, supplier, from);

    // Edited to the shop's state, 14 x 160: 2240 and 56 + 56; its 8 go back and 14 come out, the
    // first batch's 8 (800) and 6 of the second (720).
    sell(near, rice, 14, 160, sale);
    expectInvoice(sale, 235200, 11200, 152000, home);
    expectFigures({"edited up", {4}, 48000 + 25000, 520000, 235200 + 11500, bought, 2500 + 3000 + 625, 0, 5600 + 750,
                   5600 + 750, 0, 235200 + 11500, bought, 224000 + 30000, 152000 + 20000, 245000},
                  rice, away, near, supplier, from);

    // Down to 6 x 160: 960 and 24 + 24, all from the first batch.
    sell(near, rice, 6, 160, sale);
    expectInvoice(sale, 100800, 4800, 60000, home);
    expectFigures({"edited down", {2, 10}, 20000 + 120000 + 25000, 520000, 100800 + 11500, bought, 2500 + 3000 + 625, 0,
                   2400 + 750, 2400 + 750, 0, 100800 + 11500, bought, 96000 + 30000, 60000 + 20000, 245000},
                  rice, away, near, supplier, from);

    // The invoice with a receipt goes: its 2 come back, its 200 leaves the cash.
    awaitTask(InvoiceService::deleteInvoice(paidSale));
    EXPECT_FALSE(awaitTask(InvoiceService::getInvoiceById(paidSale)).has_value());
    expectFigures({"receipted invoice deleted", {4, 10}, 40000 + 120000 + 25000, 500000, 100800, bought, 2500 + 3000 + 625,
                   0, 2400, 2400, 0, 100800, bought, 96000, 60000, 245000},
                  rice, away, near, supplier, from);

    // The untouched soap bill, 100 of it paid from the bank, goes with its payment, its liability
    // and its tax credit.
    awaitTask(PurchaseBillService::payPurchaseBill(soapBill, 100, "bank", "Part payment"));
    QMap<QString, qint64> paidFrom;
    for (const AccountBalance &account : awaitTask(AccountsLedgerService::getAllBalances()))
        paidFrom.insert(account.accountType, paise(account.balance));
    EXPECT_EQ(paidFrom.value("bank"), 1000000 - 10000);
    EXPECT_EQ(paidFrom.value("liability"), bought - 10000);
    awaitTask(PurchaseBillService::deletePurchaseBill(soapBill));
    EXPECT_FALSE(awaitTask(PurchaseBillService::getPurchaseBillById(soapBill)).has_value());
    const qint64 riceBought = 105000 + 126000;
    expectFigures({"untouched bill deleted", {4, 10}, 160000, 500000, 100800, riceBought, 2500 + 3000, 0, 2400, 2400,
                   0, 100800, riceBought, 96000, 60000, 220000},
                  rice, away, near, supplier, from);

    // The first bill, 6 of which were sold, cannot go, and nothing moves.
    EXPECT_EQ(failureOf(PurchaseBillService::deletePurchaseBill(firstBill)),
              "Cannot delete this purchase bill: 6 Piece of Rice from it were already sold or taken out of stock. "
              "Delete or change those sales first.");

    // Edited to 12 x 90 (1080 and 27 + 27): the sold 6 stay sold, 6 are left at 90. The sale
    // keeps the cost it was made at.
    const Bill edited = billOf(supplier, {{rice, 12, 90, gst5}});
    awaitTask(PurchaseBillService::updatePurchaseBill(firstBill, edited.header, edited.lines));
    const std::optional<PurchaseBill> stored = awaitTask(PurchaseBillService::getPurchaseBillById(firstBill));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(paise(stored->grandTotal), 113400);
    EXPECT_EQ(paise(stored->dueAmount), 113400);
    expectInvoice(sale, 100800, 4800, 60000, home);
    expectFigures({"bill edited", {6, 10}, 6 * 9000 + 120000, 500000, 100800, 113400 + 126000, 2700 + 3000, 0, 2400,
                   2400, 0, 100800, 113400 + 126000, 96000, 60000, 108000 + 120000},
                  rice, away, near, supplier, from);
}

TEST(ShopEdits, QuotationBecomesAnInvoiceOfTheSameFiguresAndOnlyThenMovesStock)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item rice = world.addItem(QStringLiteral("Rice"), 0, 0, 33.33);
    const Supplier supplier = addSupplier();
    const Customer near = addCustomer(QStringLiteral("Asha Traders"), home);
    ASSERT_GT(buy(supplier, rice, 20, 20), 0);

    // 7 x 33.33 before 5% (11.6655 of tax) and 3 x 99.99 with 18% in it (45.7581): 544.9455.
    const QuotationTaxSetup taxes{true, {gst5, gst18}, home, home};
    QList<QuotationDraftLine> drafts;
    for (const auto &[quantity, price, mode, rate] :
         {std::tuple{7.0, 33.33, "exclusive", gst5}, std::tuple{3.0, 99.99, "inclusive", gst18}}) {
        QuotationDraftLine line;
        line.bill.item = rice;
        line.bill.quantity = quantity;
        line.bill.price = price;
        line.bill.pricingMode = mode;
        line.bill.taxRate = rate;
        drafts.append(line);
    }
    const QuotationTotals sums = QuotationPricing::totals(drafts, taxes);
    Quotation quotation;
    static_cast<DocumentCustomer &>(quotation) = {near.id, near.name, {}, {}, near.state, {}};
    quotation.status = QStringLiteral("draft");
    quotation.quotationDate = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    quotation.subtotal = sums.subtotal;
    quotation.taxAmount = sums.tax;
    quotation.grandTotal = sums.grandTotal;
    QList<QuotationLine> snapshots;
    for (const QuotationDraftLine &line : drafts)
        snapshots.append(QuotationPricing::snapshot(line, taxes));
    const qint64 quotationId =
        awaitTask(QuotationService::createQuotation(quotation, snapshots)).value("quotation_id").toInteger();
    ASSERT_GT(quotationId, 0);
    EXPECT_EQ(awaitTask(ItemService::getItemById(*rice.id)).value().stock, 20);

    // Converted as the quotation detail opens the invoice editor.
    const std::optional<QuotationBundle> stored = awaitTask(QuotationService::getQuotationBundle(quotationId));
    ASSERT_TRUE(stored.has_value());
    const CreateInvoiceArgs args = QuotationDetailScreen::invoiceArgsFor(stored->quotation, stored->lines);
    InvoiceEditorState state;
    state.knownItems = {rice};
    state.knownCustomers = {near};
    state.applyTaxSetup(true, home, {gst5, gst18});
    state.prefillFromQuotation(*args.quotation, args.quotationLines, QDate::currentDate());
    state.setPaymentMode(QStringLiteral("credit"), QDate::currentDate());
    state.collectedAmount = QStringLiteral("0.00");
    const InvoiceTotals totals = state.totals();
    const PaymentSnapshot payment = state.paymentSnapshot(totals.grandTotal);
    const qint64 invoiceId =
        awaitTask(InvoiceService::createInvoice(
                      state.header(totals, payment, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
                      state.lineSnapshots(), 0, std::nullopt, InvoiceSourceIds{.quotationId = quotationId}))
            .value("invoice_id")
            .toInteger();
    ASSERT_GT(invoiceId, 0);

    const std::optional<Invoice> invoice = awaitTask(InvoiceService::getInvoiceById(invoiceId));
    ASSERT_TRUE(invoice.has_value());
    // What the customer pays is the quoted total, to the paisa. (The invoice rounds its tax per
    // rate and the quotation once over all its lines, so the two may split it a paisa apart.)
    EXPECT_EQ(paise(invoice->grandTotal), paise(stored->quotation.grandTotal));
    EXPECT_EQ(paise(invoice->grandTotal), 54495);
    EXPECT_EQ(paise(invoice->subtotal + invoice->taxAmount), 54495);
    EXPECT_EQ(paise(invoice->totalCost), 10 * 2000);
    EXPECT_EQ(stored->quotation.status, "draft");
    EXPECT_EQ(awaitTask(QuotationService::getQuotationBundle(quotationId))->quotation.status, "converted");
    EXPECT_EQ(awaitTask(ItemService::getItemById(*rice.id)).value().stock, 10);
}
