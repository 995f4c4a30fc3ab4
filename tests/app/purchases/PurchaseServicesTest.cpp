// PurchaseBillService and ExpenseService against the local backend, in a fresh business per
// test: a bill written through the editor's figures is stored whole in one call and read back
// as it was sent; reads are of the active business only.
#include "items/ItemsTestWorld.h"
#include "TaskFailure.h"
#include "TestBackend.h"
#include "services/core/BusinessScope.h"
#include "services/items/ItemService.h"
#include "services/purchases/ExpenseService.h"
#include "services/purchases/PurchaseBillDraft.h"
#include "services/purchases/PurchaseBillService.h"
#include "utils/TaxSplit.h"

#include <gtest/gtest.h>

namespace {

// The header carries only who supplied, how it is paid and the note. Number, status and money keep
// their defaults, so a bill is ready to store only after the draft's withTotals() has filled in
// its amounts.
PurchaseBill supplierHeader(const QString &name, const QString &mode = QStringLiteral("cash"))
{
    PurchaseBill bill;
    bill.supplierNameSnapshot = name;
    bill.supplierPhoneSnapshot = QStringLiteral("98450 12345");
    bill.supplierAddressSnapshot = QStringLiteral("12 MG Road\nKochi");
    bill.supplierStateSnapshot = QStringLiteral("Kerala");
    bill.supplierTaxIdSnapshot = QStringLiteral("32ABCDE1234F1Z5");
    bill.paymentMode = mode;
    bill.notes = QStringLiteral("First order");
    return bill;
}

// A GST draft from Kerala into Maharashtra of `quantity` of `item` at `price` plus 18%.
PurchaseBillDraft igstDraft(const Item &item, double quantity, double price)
{
    // The two states differ, which makes the supply interstate, so the 18% IGST rate applies
    // rather than the 9% + 9% pair. Quantity and price are set after addItem() because both
    // updates address row 0, which does not exist until then.
    PurchaseBillDraft draft;
    draft.taxEnabled = true;
    draft.businessState = QStringLiteral("Maharashtra");
    draft.supplierState = QStringLiteral("Kerala");
    TaxRate gst;
    gst.id = 1;
    gst.name = QStringLiteral("GST 18%");
    gst.totalRate = 18;
    gst.cgstRate = gst.sgstRate = 9;
    gst.igstRate = 18;
    draft.taxRates = {gst};
    // A copy is changed, so the caller's item keeps its own tax settings. Its rate id has to equal
    // gst.id above, as that is how a line finds its rate in the draft.
    Item taxed = item;
    taxed.taxRateId = 1;
    // Exclusive means the price is before tax: 10 × 100.10 = 1,001.00, plus 18% = 180.18, gives
    // 1,181.18.
    taxed.pricingMode = QStringLiteral("exclusive");
    draft.addItem(taxed);
    draft.updateQuantity(0, quantity);
    draft.updateUnitPrice(0, price);
    return draft;
}

TEST(PurchaseBillService, ABillIsStoredWholeInOneCallAndReadBackAsSent)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item kettle = world.addItem(QStringLiteral("Kettle"));
    const PurchaseBillDraft draft = igstDraft(kettle, 10, 100.10);
    // Header and lines are taken from the same draft, so the totals sent agree with the lines
    // sent.
    const PurchaseBill header = draft.withTotals(supplierHeader(QStringLiteral("Kumar Traders"), "credit"));
    const QList<PurchaseBillLine> lines = draft.toLines();

    const QJsonObject answer = awaitTask(PurchaseBillService::createPurchaseBill(header, lines));
    const qint64 billId = answer.value("bill_id").toInteger();
    // The number can be given literally because the business is fresh and this is its first bill.
    EXPECT_EQ(answer.value("bill_number").toString(), "PB-0001");
    EXPECT_EQ(answer.value("payment_status").toString(), "unpaid");

    const std::optional<PurchaseBillBundle> bundle = awaitTask(PurchaseBillService::getPurchaseBillBundle(billId));
    ASSERT_TRUE(bundle);
    PurchaseBill expected = header;
    expected.id = billId;
    expected.billNumber = QStringLiteral("PB-0001");
    // The creation time is taken from the answer since the test cannot know it. That leaves this
    // one field unchecked in the whole-record comparison below.
    expected.createdAt = bundle->bill.createdAt;
    expected.paymentStatus = QStringLiteral("unpaid");
    // The header's money comes back to the paisa, as the backend takes it in: 1,181.18 of which
    // 180.18 tax.
    expected.grandTotal = TaxSplit::toPaisa(header.grandTotal);
    expected.taxAmount = TaxSplit::toPaisa(header.taxAmount);
    expected.inputTaxCreditAmount = TaxSplit::toPaisa(header.inputTaxCreditAmount);
    expected.blockedTaxAmount = TaxSplit::toPaisa(header.blockedTaxAmount);
    // The subtotal is worked out from the two rounded amounts, 1,181.18 − 180.18 = 1,001.00, so
    // subtotal and tax add up to the total. It is rounded once more because subtracting doubles
    // can leave a tiny remainder.
    expected.subtotal = TaxSplit::toPaisa(expected.grandTotal - expected.taxAmount);
    expected.dueAmount = expected.grandTotal;
    // These literals anchor the comparison. The expected amounts come from the same header that
    // was sent, so a wrong withTotals() would otherwise agree with itself.
    EXPECT_EQ(expected.grandTotal, 1181.18);
    EXPECT_EQ(expected.taxAmount, 180.18);
    EXPECT_EQ(bundle->bill, expected);
    EXPECT_EQ(bundle->lines, lines);
    EXPECT_EQ(awaitTask(ItemService::getItemById(*kettle.id))->stock, 10);

    // Half paid from the bank, then an edit: the supplier's new details come with it.
    const QJsonObject paid = awaitTask(PurchaseBillService::payPurchaseBill(billId, header.grandTotal / 2, "bank", "half"));
    // Half of 1,181.18 is paid, so the bill is neither unpaid nor settled.
    EXPECT_EQ(paid.value("payment_status").toString(), "partial");
    PurchaseBill edited = draft.withTotals(supplierHeader(QStringLiteral("Kumar Traders"), "credit"));
    edited.supplierPhoneSnapshot = QStringLiteral("98450 99999");
    awaitTask(PurchaseBillService::updatePurchaseBill(billId, edited, lines));
    EXPECT_EQ(awaitTask(PurchaseBillService::getPurchaseBillById(billId))->supplierPhoneSnapshot, "98450 99999");
    const QList<PurchaseBillPayment> payments = awaitTask(PurchaseBillService::getPurchaseBillPayments(billId));
    // The payment was made before the edit, so finding exactly one here also shows that
    // updatePurchaseBill() neither drops nor repeats payments. The assertion guards the indexing
    // that follows.
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].paymentMode, "bank");
    EXPECT_EQ(payments[0].note, "half");
    EXPECT_NEAR(payments[0].amount, header.grandTotal / 2, 1e-9);

    // A bill whose stock was sold cannot go, and says why.
    awaitTask(ItemService::adjustStock(*kettle.id, -3, std::nullopt, "damage", ""));
    // Ten came in and three were taken out as damaged, so the bill's own stock is three short. The
    // refusal counts the missing units in the item's unit and names the item.
    EXPECT_EQ(failureOf(PurchaseBillService::deletePurchaseBill(billId)),
              "Cannot delete this purchase bill: 3 Piece of Kettle from it were already sold or taken out of stock. "
              "Delete or change those sales first.");
    awaitTask(ItemService::adjustStock(*kettle.id, 3, 100.1, "found_stock", ""));
    // The units came back as a batch of their own, not into the bill's.
    EXPECT_NE(failureOf(PurchaseBillService::deletePurchaseBill(billId)), "(no failure)");
    // An id with no bill behind it gives an empty optional, not a failed task.
    EXPECT_FALSE(awaitTask(PurchaseBillService::getPurchaseBillBundle(billId + 1000)));
}

TEST(PurchaseBillService, SearchFiltersByNumberAndTimeNewestFirst)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // Tax stays at the draft's default, and the item added has no id, so these bills also cover a
    // line for goods that are not in the catalogue.
    PurchaseBillDraft draft;
    Item loose;
    loose.name = QStringLiteral("Loose sugar");
    loose.purchasePrice = 40;
    draft.addItem(loose);
    QList<qint64> ids;
    for (int i = 0; i < 3; ++i)
        ids << awaitTask(PurchaseBillService::createPurchaseBill(draft.withTotals(supplierHeader("Rao")), draft.toLines()))
                   .value("bill_id").toInteger();

    // Reduces bills to their ids in the order received, so one comparison checks both which bills
    // were found and how they are sorted.
    const auto idsOf = [](const QList<PurchaseBill> &bills) {
        QList<qint64> found;
        for (const PurchaseBill &bill : bills)
            found << *bill.id;
        return found;
    };
    EXPECT_EQ(idsOf(awaitTask(PurchaseBillService::searchPurchaseBills(200, "  "))),
              (QList<qint64>{ids[2], ids[1], ids[0]}));
    // The limit is applied after sorting: of three bills, the newest two remain.
    EXPECT_EQ(idsOf(awaitTask(PurchaseBillService::searchPurchaseBills(2))), (QList<qint64>{ids[2], ids[1]}));
    // Spaces around the text are dropped and case is ignored, so this finds PB-0002.
    EXPECT_EQ(idsOf(awaitTask(PurchaseBillService::searchPurchaseBills(200, " pb-0002 "))), QList<qint64>{ids[1]});
    // In an SQL LIKE pattern "_" stands for one character, so without escaping this text would
    // match PB-0002.
    EXPECT_TRUE(awaitTask(PurchaseBillService::searchPurchaseBills(200, "pb_0002")).isEmpty()) << "\"_\" is no wildcard";
    // The bounds lie an hour either side of now, so a small difference between the test's clock
    // and the backend's cannot change the result.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(awaitTask(PurchaseBillService::searchPurchaseBills(200, {}, now.addSecs(3600))).isEmpty());
    EXPECT_EQ(awaitTask(PurchaseBillService::searchPurchaseBills(200, {}, now.addSecs(-3600), now.addSecs(3600))).size(), 3);

    // Without an active business nothing is read, though the rules would let this user see it.
    const FixedBusinessScope none(QString(), world.owner.id);
    // The override holds until the end of the test, so nothing that needs the business may follow
    // it. The bundle comes back empty and the lists have no rows; none of these reads fails.
    const BusinessScope::Override noBusiness(none);
    EXPECT_TRUE(awaitTask(PurchaseBillService::searchPurchaseBills(200)).isEmpty());
    EXPECT_FALSE(awaitTask(PurchaseBillService::getPurchaseBillBundle(ids[0])));
    EXPECT_TRUE(awaitTask(PurchaseBillService::getPurchaseBillLines(ids[0])).isEmpty());
    EXPECT_TRUE(awaitTask(ExpenseService::getExpenses()).isEmpty());
}

TEST(ExpenseService, ExpensesAreListedNewestFirstByAccountAndDeleted)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // 1,180 includes the tax: 1,180 / 1.18 = 1,000 of expense and 180 of tax. The last argument
    // makes that tax claimable, so it becomes input credit.
    awaitTask(ExpenseService::createExpense("Rent", 1180, "bank", "March", "gst_expense", "tax_inclusive", 18, true));
    awaitTask(ExpenseService::createExpense("Transport", 250, "cash", "", "non_gst_expense", "tax_exclusive", 0, false));
    // Here the tax comes on top, 1,000 + 180 = 1,180, and it cannot be claimed. The 180 is
    // therefore blocked and stays in the expense amount.
    awaitTask(ExpenseService::createExpense("Utilities", 1000, "bank", "", "gst_expense", "tax_exclusive", 18, false));

    const QList<Expense> all = awaitTask(ExpenseService::getExpenses());
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].category, "Utilities");
    EXPECT_NEAR(all[0].amount, 1180, 1e-9);          // blocked: all of it counts as expense
    EXPECT_NEAR(all[0].blockedTaxAmount, 180, 1e-9);
    EXPECT_EQ(all[2].category, "Rent");
    EXPECT_NEAR(all[2].amount, 1000, 1e-9);
    EXPECT_NEAR(all[2].inputTaxCreditAmount, 180, 1e-9);
    EXPECT_NEAR(all[2].totalPaid, 1180, 1e-9);
    EXPECT_EQ(all[2].note, "March");

    const QList<Expense> bank = awaitTask(ExpenseService::getExpenses(QStringLiteral("bank")));
    // Transport was paid in cash and drops out; the other two keep their newest-first order.
    ASSERT_EQ(bank.size(), 2);
    EXPECT_EQ(bank[0].category, "Utilities");
    EXPECT_EQ(bank[1].category, "Rent");

    awaitTask(ExpenseService::deleteExpense(*all[0].id));
    EXPECT_EQ(awaitTask(ExpenseService::getExpenses()).size(), 2);
    // The list read earlier still holds the deleted id, so the second delete meets a missing row
    // and fails instead of passing silently.
    EXPECT_EQ(failureOf(ExpenseService::deleteExpense(*all[0].id)), "Expense not found");
    EXPECT_EQ(failureOf(ExpenseService::createExpense("Rent", 10, "bank", "", "gst_expense", "tax_exclusive", 150, true)),
              "Please enter a valid GST rate");
}

} // namespace
