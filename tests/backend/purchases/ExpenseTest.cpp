// An expense is split exactly as the add-expense screen previews it, takes what was paid out of
// cash or the bank, books claimed GST as input CGST and SGST credit and blocked GST nowhere, and
// a delete puts every balance back.
#include "PurchasesClient.h"

namespace {

using Expense = PurchasesFixture;

// Each case creates an expense, checks the stored row, then checks how far each account moved, and
// finally deletes it. As the books must return to their starting state, the cases do not build on
// one another.
TEST_F(Expense, AmountsAreSplitAsThePreviewShowsThemAndPostedToTheirAccounts)
{
    struct Case {
        const char *name;
        QString account, type, amountType;
        double amount, rate;
        // Whether the GST is claimed as credit. If so, the P&L expense is the base alone; if not,
        // the blocked GST is added: 1000 + 180 = 1180.
        bool claim;
        // Stored: P&L expense, base, GST, credit, blocked, paid; posted: paid out, CGST, SGST.
        double pnl, base, gst, credit, blocked, paid;
        // Signed changes of the account balances, kept as text and brought to two decimals by
        // money() before comparing. Money paid out is negative and credit is positive.
        QString out, cgst, sgst;
    };
    // With tax exclusive, GST comes on top: 1000 at 18% gives 180 and 1180 paid. With tax
    // inclusive it is taken out of the amount: 1180 * 18 / 118 = 180, leaving a base of 1000. The
    // non-GST case sends a rate and a claim as well, and both must have no effect.
    const QList<Case> cases{
        {"exclusive 1000 at 18, claimed", "cash", "gst_expense", "tax_exclusive", 1000, 18, true,
         1000, 1000, 180, 180, 0, 1180, "-1180", "90", "90"},
        {"exclusive 1000 at 18, blocked", "bank", "gst_expense", "tax_exclusive", 1000, 18, false,
         1180, 1000, 180, 0, 180, 1180, "-1180", "0", "0"},
        {"inclusive 1180 at 18, claimed", "cash", "gst_expense", "tax_inclusive", 1180, 18, true,
         1000, 1000, 180, 180, 0, 1180, "-1180", "90", "90"},
        {"non-GST 500, whatever else is sent", "bank", "non_gst_expense", "tax_inclusive", 500, 18, true,
         500, 500, 0, 0, 0, 500, "-500", "0", "0"},
        {"a rate of 100 is allowed", "cash", "gst_expense", "tax_exclusive", 10, 100, true,
         10, 10, 10, 10, 0, 20, "-20", "5", "5"},
        // 0.50 at 10%: 0.05 of credit, halved to the paisa as 0.02 and 0.03 (the odd paisa is SGST's,
        // as on invoices and purchase bills).
        {"an odd paisa of credit", "cash", "gst_expense", "tax_exclusive", 0.5, 10, true,
         0.5, 0.5, 0.05, 0.05, 0, 0.55, "-0.55", "0.02", "0.03"},
        // 100 inclusive of 18%: GST 15.254237... is stored to the paisa, and the base is the rest.
        {"inclusive 100 at 18, claimed", "bank", "gst_expense", "tax_inclusive", 100, 18, true,
         84.75, 84.75, 15.25, 15.25, 0, 100, "-100", "7.62", "7.63"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, as the changes below are differences from this state.
        const PurchaseBooks before = PurchaseBooks::read(w.businessA);
        const TestReply reply = owner->createExpense("Rent", c.amount, c.account, c.type, c.amountType, c.rate, c.claim,
                                                     "  March  ");
        // Stops the whole test, because without a created expense there is no id to look up or
        // delete.
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        const qint64 expenseId = reply.json().object().value("expense_id").toInteger();
        // The row is fetched by its id, so the checks cover what was stored and not merely what
        // the create call answered.
        const QJsonObject row = owner->rows(QStringLiteral("expenses?id=eq.%1").arg(expenseId)).first().toObject();
        // The tolerance only absorbs binary rounding of values such as 0.05; it is far below a
        // paisa, so an amount rounded wrongly still fails.
        EXPECT_NEAR(row.value("amount").toDouble(), c.pnl, 1e-9);
        EXPECT_NEAR(row.value("base_amount").toDouble(), c.base, 1e-9);
        EXPECT_NEAR(row.value("tax_amount").toDouble(), c.gst, 1e-9);
        EXPECT_NEAR(row.value("input_tax_credit_amount").toDouble(), c.credit, 1e-9);
        EXPECT_NEAR(row.value("blocked_tax_amount").toDouble(), c.blocked, 1e-9);
        EXPECT_NEAR(row.value("total_paid").toDouble(), c.paid, 1e-9);
        EXPECT_EQ(row.value("source_account").toString(), c.account);
        // Sent as "  March  ", so the note must be stored trimmed.
        EXPECT_EQ(row.value("note").toString(), "March");
        EXPECT_EQ(row.value("expense_type").toString(), c.type);

        const PurchaseBooks after = PurchaseBooks::read(w.businessA);
        // Change of one account since the case began; an account with no balance counts as 0.
        // Fixing two decimals removes the tails that subtracting doubles can leave, which would
        // upset a text comparison.
        const auto moved = [&](const QString &account) {
            return QString::number(after.balances.value(account).toDouble() - before.balances.value(account).toDouble(),
                                   'f', 2);
        };
        // Gives the table's short forms the same shape as moved(): "-1180" becomes "-1180.00" and
        // "0" becomes "0.00".
        const auto money = [](const QString &text) { return QString::number(text.toDouble(), 'f', 2); };
        EXPECT_EQ(moved(c.account), money(c.out));
        // The account that did not pay must stay still, so an expense booked to both cash and bank
        // is caught.
        EXPECT_EQ(moved(c.account == "cash" ? "bank" : "cash"), "0.00");
        EXPECT_EQ(moved("input_cgst_credit"), money(c.cgst));
        EXPECT_EQ(moved("input_sgst_credit"), money(c.sgst));
        // In these cases credit goes to CGST and SGST alone, so the IGST account must not move.
        EXPECT_EQ(moved("input_igst_credit"), "0.00");

        // Deleted, everything is as it was.
        ASSERT_EQ(owner->deleteExpense(expenseId).status, 200);
        // The books are compared as a whole, so a change left in an account not checked above
        // would show here too.
        EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
    }
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

// The refusals are tried one after another and the books compared once at the end, so a single
// write by any of them fails the test.
TEST_F(Expense, IncompleteOrImpossibleExpensesAreRefusedAndWriteNothing)
{
    struct Case {
        const char *name;
        QString category;
        // Amount and rate are JSON values and not doubles, because JSON has no number for "NaN" or
        // "Infinity"; they have to be sent as text.
        QJsonValue amount;
        QString account, type, amountType;
        QJsonValue rate;
        QString message;
    };
    // Every row expects one particular message, so its other fields must not trigger an earlier
    // refusal. The non-GST rows can carry a rate of 0, which is refused only for a GST expense.
    // 0.004 is above zero but rounds to 0.00, so it counts as no amount. The rate of 150 is
    // refused, while the test above accepts 100.
    const QList<Case> cases{
        {"no category", "  ", 10.0, "cash", "non_gst_expense", "tax_exclusive", 0.0, "Please complete all required fields"},
        {"no account", "Rent", 10.0, "", "non_gst_expense", "tax_exclusive", 0.0, "Paid from must be cash or bank"},
        {"another account", "Rent", 10.0, "liability", "non_gst_expense", "tax_exclusive", 0.0,
         "Paid from must be cash or bank"},
        {"an amount of zero", "Rent", 0.0, "cash", "non_gst_expense", "tax_exclusive", 0.0, "Please enter a valid amount"},
        {"a negative amount", "Rent", -5.0, "cash", "non_gst_expense", "tax_exclusive", 0.0, "Please enter a valid amount"},
        {"an amount below half a paisa", "Rent", 0.004, "cash", "non_gst_expense", "tax_exclusive", 0.0,
         "Please enter a valid amount"},
        {"an amount that is not a number", "Rent", "NaN", "cash", "non_gst_expense", "tax_exclusive", 0.0,
         "Please enter a valid amount"},
        {"an infinite amount", "Rent", "Infinity", "cash", "non_gst_expense", "tax_exclusive", 0.0,
         "Please enter a valid amount"},
        {"a GST rate of 0", "Rent", 10.0, "cash", "gst_expense", "tax_exclusive", 0.0, "Please enter a valid GST rate"},
        {"a GST rate of -5", "Rent", 10.0, "cash", "gst_expense", "tax_exclusive", -5.0, "Please enter a valid GST rate"},
        {"a GST rate of 150", "Rent", 10.0, "cash", "gst_expense", "tax_exclusive", 150.0, "Please enter a valid GST rate"},
        {"a GST rate that is not a number", "Rent", 10.0, "cash", "gst_expense", "tax_exclusive", "NaN",
         "Please enter a valid GST rate"},
        {"an unknown expense type", "Rent", 10.0, "cash", "import", "tax_exclusive", 0.0,
         "Expense type must be gst_expense or non_gst_expense"},
        {"an unknown amount type", "Rent", 10.0, "cash", "gst_expense", "gross", 18.0,
         "Amount type must be tax_exclusive or tax_inclusive"},
    };
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The claim is always sent as true, so a refusal never depends on it.
        const TestReply reply = owner->createExpense(c.category, c.amount, c.account, c.type, c.amountType, c.rate, true);
        // These expectations let the loop go on, so one run reports every case that fails, each
        // under its own name.
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message);
    }
    // Deleting an expense that does not exist is an error and not a silent success, and it falls
    // under the same comparison of the books.
    EXPECT_EQ(owner->deleteExpense(12345678).status, 400);
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
}

} // namespace
