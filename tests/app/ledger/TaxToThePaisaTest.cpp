// One figure for tax, to the paisa: what the invoice editor's summary shows, what the printed
// invoice shows and what the backend posts to the output tax accounts agree exactly, CGST and
// SGST each, after a save and after an edit; cases where rounding each line or each of CGST and
// SGST on its own would drift by a paisa.
#include "AwaitTask.h"
#include "TestBackend.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentTestSupport.h"
#include "documents/InvoicePdfService.h"
#include "items/ItemsTestWorld.h"
#include "models/BusinessProfile.h"
#include "screens/invoices/InvoiceEditorState.h"
#include "screens/invoices/InvoiceSummary.h"
#include "services/invoices/InvoiceService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/purchases/PurchaseBillDraft.h"
#include "services/purchases/PurchaseBillService.h"
#include "utils/Paise.h"

#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Both rates have equal halves, so where CGST and SGST differ by a paisa it comes from dividing an
// odd number of paise, not from the rates.
const TaxRate gst18{1, "GST 18%", "gst", 18, 9, 9, 18, 0};
const TaxRate gst5{2, "GST 5%", "gst", 5, 2.5, 2.5, 5, 0};

// One line of a test invoice. `mode` decides whether `price` already holds the tax ("inclusive")
// or has it added on top ("exclusive").
struct Line {
    double price;
    double quantity;
    const char *mode;
    TaxRate rate;
};

// Builds the editor's state without its screen. The business is in Karnataka, so a customer there
// gives CGST and SGST and one elsewhere gives IGST. The lines share one item but bring their own
// price, quantity, mode and rate, so the item's own price does not enter the figures.
InvoiceEditorState editorOf(const Item &item, const std::vector<Line> &lines, const QString &customerState)
{
    InvoiceEditorState state;
    state.applyTaxSetup(true, QStringLiteral("Karnataka"), {gst5, gst18});
    state.customerName = QStringLiteral("Asha Traders");
    state.customerState = customerState;
    for (const Line &given : lines) {
        BillItem bill;
        bill.item = item;
        bill.price = given.price;
        bill.quantity = given.quantity;
        bill.pricingMode = given.mode;
        bill.taxRate = given.rate;
        state.billItems.append(bill);
    }
    return state;
}

// The summary as "label=value" texts, dividers left out.
QStringList summaryOf(const InvoiceEditorState &state)
{
    QStringList shown;
    // Rows without a value are left out as well, as they have no figure to compare.
    for (const InvoiceSummaryRow &row : InvoiceSummary::rows(state))
        if (row.kind != InvoiceSummaryRow::Kind::Divider && !row.value.isEmpty())
            shown << row.label + QLatin1Char('=') + row.value;
    return shown;
}

QString squeezed(const QString &text)
{
    // Line breaks are not matched, so a label and its value count as printed together only when
    // the PDF's text has them on one line.
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    return QString(text).replace(blanks, QStringLiteral(" "));
}

// Balances in rupees by account type. An account missing from the answer is missing here too, and
// QMap::value then reads it as 0.
QMap<QString, double> balances()
{
    QMap<QString, double> byAccount;
    for (const AccountBalance &balance : awaitTask(AccountsLedgerService::getAllBalances()))
        byAccount.insert(balance.accountType, balance.balance);
    return byAccount;
}

// Paise posted to each output tax account between two readings.
QMap<QString, qint64> postedSince(const QMap<QString, double> &before)
{
    QMap<QString, qint64> posted;
    const QMap<QString, double> now = balances();
    // Both readings are turned into whole paise before subtracting, so the difference is an exact
    // integer and can be compared without a tolerance. The accounts keep growing from case to
    // case, which is why differences are used and not the balances themselves.
    for (const char *account : {"output_cgst_payable", "output_sgst_payable", "output_igst_payable"})
        posted.insert(account, *Paise::of(now.value(account)) - *Paise::of(before.value(account)));
    return posted;
}

class TaxToThePaisa : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        // Built after the backend check, as creating the world and its item needs the backend.
        world.emplace();
        item = world->addItem(QStringLiteral("Tea"), 1000, 10);
        // Documents go to a temporary folder instead of the user's own. TearDown lifts this
        // setting before the folder is deleted along with the fixture's members.
        DocumentFiles::setDocumentsFolderForTesting(documents.path());
    }
    void TearDown() override { DocumentFiles::setDocumentsFolderForTesting(std::nullopt); }

    // The editor's figures equal what the backend posted for the save.
    void expectLedgerMatches(const InvoiceEditorState &state, const QMap<QString, double> &before)
    {
        // The totals are computed anew from the state, so it must be unchanged since the save
        // being checked.
        const InvoiceTotals totals = state.totals();
        const QMap<QString, qint64> posted = postedSince(before);
        EXPECT_EQ(posted.value("output_cgst_payable"), *Paise::of(totals.cgstAmount));
        EXPECT_EQ(posted.value("output_sgst_payable"), *Paise::of(totals.sgstAmount));
        EXPECT_EQ(posted.value("output_igst_payable"), *Paise::of(totals.igstAmount));
        // The parts must also add up to the total tax in paise: a paisa lost or gained in the
        // split would fail here.
        EXPECT_EQ(posted.value("output_cgst_payable") + posted.value("output_sgst_payable")
                      + posted.value("output_igst_payable"),
                  *Paise::of(totals.taxAmount));
    }

    // The stored invoice printed: its text with runs of blanks made one.
    QString printed(qint64 invoiceId)
    {
        BusinessProfile profile;
        profile.businessName = QStringLiteral("Sharma Kirana Store");
        profile.state = QStringLiteral("Karnataka");
        profile.taxSystemEnabled = true;
        // The invoice and its lines are read back from the backend, so the print shows what was
        // stored and not what the editor holds.
        const std::optional<Invoice> invoice = awaitTask(InvoiceService::getInvoiceById(invoiceId));
        EXPECT_TRUE(invoice.has_value());
        // The missing invoice has already been recorded as a failure; the empty text returned
        // keeps the null value from being used.
        if (!invoice)
            return {};
        const QList<InvoiceLine> lines = awaitTask(InvoiceService::getInvoiceLines(invoiceId));
        const QByteArray pdf = awaitTask(InvoicePdfService::generateInvoicePdf(profile, *invoice, lines)).bytes;
        // Pictures of the first page are written only when a folder for them is configured; the
        // text checks do not depend on them.
        if (const QString folder = documentShotsFolder(); !folder.isEmpty()) {
            EXPECT_FALSE(pdfPagePng(pdf, 0, folder, QStringLiteral("tax-%1").arg(invoiceId)).isEmpty());
        }
        return squeezed(pdfText(pdf));
    }

    std::optional<ItemsTestWorld> world;
    Item item;
    QTemporaryDir documents;
};

} // namespace

TEST_F(TaxToThePaisa, SummaryPrintedInvoiceAndLedgerShowOneFigure)
{
    // Tax is rounded once for a whole rate group, then halved with the odd paisa going to SGST.
    // 600 inclusive at 18 % holds 91.525, so 91.53, split 45.76 + 45.77. Three times 33.33 holds
    // 15.2527, so 15.25, split 7.62 + 7.63. In the mixed case 111 at 5 % holds 5.29, split 2.64 +
    // 2.65, and Output CGST is 45.76 + 2.64 = 48.40. The exclusive 100.05 bears 18.009, so 18.01,
    // split 9.00 + 9.01.
    const struct Case {
        const char *name;
        std::vector<Line> lines;
        const char *customerState;
        QStringList shown;        // summary rows, and the same label and value printed
    } cases[] = {
        {"600 inclusive at 18 %: the odd paisa of an even split is SGST's",
         {{600, 1, "inclusive", gst18}},
         "Karnataka",
         {"Subtotal=Rs. 508.47", "Taxable Value=Rs. 508.47", "CGST 9%=Rs. 45.76", "SGST 9%=Rs. 45.77",
          "Total Tax=Rs. 91.53", "Output CGST=Rs. 45.76", "Output SGST=Rs. 45.77", "Grand Total=Rs. 600.00"}},
        {"three lines of one rate: rounded per line CGST would be 7.63",
         {{33.33, 1, "inclusive", gst18}, {33.33, 1, "inclusive", gst18}, {33.33, 1, "inclusive", gst18}},
         "Karnataka",
         {"Subtotal=Rs. 84.74", "CGST 9%=Rs. 7.62", "SGST 9%=Rs. 7.63", "Total Tax=Rs. 15.25",
          "Grand Total=Rs. 99.99"}},
        {"two rates, each group rounded once",
         {{600, 1, "inclusive", gst18}, {111, 1, "inclusive", gst5}},
         "Karnataka",
         {"Subtotal=Rs. 614.18", "Taxable Value=Rs. 105.71", "CGST 2.5%=Rs. 2.64", "SGST 2.5%=Rs. 2.65",
          "CGST 9%=Rs. 45.76", "SGST 9%=Rs. 45.77", "Total Tax=Rs. 96.82", "Output CGST=Rs. 48.40",
          "Output SGST=Rs. 48.42", "Grand Total=Rs. 711.00"}},
        {"another state: IGST is the group's rounded tax",
         {{600, 1, "inclusive", gst18}},
         "Kerala",
         {"Subtotal=Rs. 508.47", "IGST 18%=Rs. 91.53", "Total Tax=Rs. 91.53", "Output IGST=Rs. 91.53",
          "Grand Total=Rs. 600.00"}},
        {"exclusive price",
         {{100.05, 1, "exclusive", gst18}},
         "Karnataka",
         {"Subtotal=Rs. 100.05", "CGST 9%=Rs. 9.00", "SGST 9%=Rs. 9.01", "Total Tax=Rs. 18.01",
          "Grand Total=Rs. 118.06"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceEditorState state = editorOf(item, c.lines, c.customerState);
        // The listed rows must be present; further rows in the summary are allowed.
        const QStringList summary = summaryOf(state);
        for (const QString &row : c.shown)
            EXPECT_TRUE(summary.contains(row)) << row.toStdString() << " not in " << summary.join(" | ").toStdString();

        // Saved as the editor saves, then printed from what was stored.
        QMap<QString, double> before = balances();
        // Kept beyond the save, because the edit below needs the posted amounts to work out the
        // starting point without them.
        const InvoiceTotals totals = state.totals();
        const QJsonObject created = awaitTask(InvoiceService::createInvoice(
            state.header(totals, state.paymentSnapshot(totals.grandTotal), QStringLiteral("2026-12-15T06:00:00Z")),
            state.lineSnapshots()));
        const qint64 invoiceId = created.value("invoice_id").toInteger();
        // Everything after this works on the stored invoice, so the test ends here without an id.
        ASSERT_GT(invoiceId, 0);
        expectLedgerMatches(state, before);
        const QString text = printed(invoiceId);
        // A copy, because the row's equals sign is turned into the single blank that the squeezed
        // print has between label and value.
        for (QString row : c.shown) {
            if (row.startsWith("Output"))
                continue;   // the editor's own rows
            row.replace('=', ' ');
            EXPECT_TRUE(text.contains(row)) << row.toStdString() << " not printed in\n" << text.toStdString();
        }

        // Edited: one more of the first line, and to the other kind of state. The postings are
        // made afresh and still match what the editor shows.
        state.billItems[0].quantity += 1;
        // The switch goes both ways over the cases, so an edit is tested from CGST and SGST to
        // IGST and from IGST to the pair.
        state.customerState = QString(c.customerState) == "Karnataka" ? "Kerala" : "Karnataka";
        // This reading still contains the postings of the save.
        before = balances();
        const InvoiceTotals edited = state.totals();
        awaitTask(InvoiceService::updateInvoice(
            state.header(edited, state.paymentSnapshot(edited.grandTotal), QStringLiteral("2026-12-15T06:00:00Z")),
            invoiceId, state.lineSnapshots()));
        // What the save had posted is gone, the edit's figures are posted in its place.
        QMap<QString, double> withoutSave = before;
        // Subtracting the save's tax gives the balances as if it had never been posted. For the
        // first case, the edit makes 1,200 inclusive to Kerala: CGST and SGST must come out as 0
        // against this start and IGST as 183.05. If the old postings stayed beside the new ones,
        // CGST would be 45.76 too high.
        withoutSave["output_cgst_payable"] -= double(*Paise::of(totals.cgstAmount)) / 100;
        withoutSave["output_sgst_payable"] -= double(*Paise::of(totals.sgstAmount)) / 100;
        withoutSave["output_igst_payable"] -= double(*Paise::of(totals.igstAmount)) / 100;
        expectLedgerMatches(state, withoutSave);
    }
}

TEST_F(TaxToThePaisa, PurchaseBillCreditIsPostedAsTheBillShowsIt)
{
    PurchaseBillDraft draft;
    draft.taxEnabled = true;
    draft.businessState = QStringLiteral("Karnataka");
    // The blank in front and the small letter are deliberate: the bill must still count as within
    // the state, or the tax would go to IGST and the CGST and SGST figures below would fail.
    draft.supplierState = QStringLiteral(" karnataka");
    // All lines are inclusive and share the fixture's item; price and rate are what differs.
    const auto line = [&](double price, const TaxRate &tax) {
        PurchaseDraftItem added;
        added.item = item;
        added.unitPrice = price;
        added.pricingMode = QStringLiteral("inclusive");
        added.taxSnapshot = tax;
        return added;
    };
    const TaxRate eighteen{std::nullopt, "GST 18%", "gst", 18, 9, 9, 18, 0};
    const TaxRate five{std::nullopt, "GST 5%", "gst", 5, 2.5, 2.5, 5, 0};
    // 18 %: 633.33 holds 96.6097 of tax, 96.61, split 48.30 + 48.31 (each line's CGST rounded and
    // added would be 48.30 + 48.30). 5 %: 111 holds 5.29, split 2.64 + 2.65.
    draft.lines = {line(600, eighteen), line(111, five), line(33.33, eighteen)};
    // 96.61 + 5.29 = 101.90. The two 18 % lines are one group although the 5 % line stands between
    // them.
    EXPECT_EQ(*Paise::of(draft.taxTotal()), 10190);
    // CGST is 48.30 + 2.64 and SGST 48.31 + 2.65, so the paisa given to SGST in each group makes a
    // difference of two.
    EXPECT_EQ(*Paise::of(draft.cgstAmount()), 5094);
    EXPECT_EQ(*Paise::of(draft.sgstAmount()), 5096);
    EXPECT_EQ(*Paise::of(draft.inputTaxCreditTotal()), 10190);
    // What is left of the prices without tax: 633.33 − 96.61 = 536.72 and 111 − 5.29 = 105.71.
    // With the tax added the total is again the 744.33 of the three prices.
    EXPECT_EQ(*Paise::of(draft.subtotal()), 64243);
    EXPECT_EQ(*Paise::of(draft.grandTotal()), 74433);

    PurchaseBill header;
    header.supplierNameSnapshot = QStringLiteral("Metro Wholesale");
    header.supplierStateSnapshot = draft.supplierState.trimmed();
    // Paise by which each input tax account moved since `before`; a negative number would mean
    // that credit was taken away.
    const auto credit = [](const QMap<QString, double> &before) {
        QMap<QString, qint64> moved;
        const QMap<QString, double> now = balances();
        for (const char *account : {"input_cgst_credit", "input_sgst_credit", "input_igst_credit"})
            moved.insert(account, *Paise::of(now.value(account)) - *Paise::of(before.value(account)));
        return moved;
    };
    // Read once, before the bill exists, and used as the starting point after the edit too.
    QMap<QString, double> before = balances();
    const QJsonObject created =
        awaitTask(PurchaseBillService::createPurchaseBill(draft.withTotals(header), draft.toLines()));
    const qint64 billId = created.value("bill_id").toInteger();
    ASSERT_GT(billId, 0);
    QMap<QString, qint64> moved = credit(before);
    EXPECT_EQ(moved.value("input_cgst_credit"), 5094);
    EXPECT_EQ(moved.value("input_sgst_credit"), 5096);
    EXPECT_EQ(moved.value("input_igst_credit"), 0);

    // Edited to another state with the credit blocked: the credit goes, the stored blocked tax is
    // the one the bill showed.
    draft.supplierState = QStringLiteral("Goa");
    draft.claimInputTaxCredit = false;
    header.supplierStateSnapshot = draft.supplierState;
    awaitTask(PurchaseBillService::updatePurchaseBill(billId, draft.withTotals(header), draft.toLines()));
    // Measured from before the bill was created, so 0 means that the credit posted by the first
    // save was fully taken back and nothing new came in its place, IGST included.
    moved = credit(before);
    EXPECT_EQ(moved.value("input_cgst_credit"), 0);
    EXPECT_EQ(moved.value("input_sgst_credit"), 0);
    EXPECT_EQ(moved.value("input_igst_credit"), 0);
    // Read back from the backend, so the amounts below are the stored ones and not the draft's.
    const std::optional<PurchaseBill> stored = awaitTask(PurchaseBillService::getPurchaseBillById(billId));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*Paise::of(stored->blockedTaxAmount), *Paise::of(draft.blockedTaxTotal()));
    // With the claim switched off the whole tax is blocked, and it stays at 101.90 although the
    // supplier is now in another state: the group's rounded tax does not depend on how it is
    // split.
    EXPECT_EQ(*Paise::of(stored->blockedTaxAmount), 10190);
    EXPECT_EQ(*Paise::of(stored->taxAmount), 10190);
}
