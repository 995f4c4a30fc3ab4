// The invoice editor's rules without a screen: the save checks, the phone it stores, the edit
// load, the prefills from other documents and what a save sends.
#include "models/SupportedCountries.h"
#include "screens/invoices/InvoiceEditorState.h"
#include "screens/invoices/InvoiceSummary.h"
#include "utils/CurrencyFormat.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The date is fixed so that due dates don't move with the clock: 30 credit days from 15 March 2026
// end on 14 April 2026, the date the credit tests expect.
const QDate today(2026, 3, 15);

// Builds a catalogue item. An empty taxRateId means the item has no tax template, so its price is
// also its total. Tests that need exclusive pricing set it on the line or the snapshot, since the
// default here is inclusive.
Item item(qint64 id, const QString &name, const QString &sku, double price, std::optional<qint64> taxRateId = {},
          const QString &mode = "inclusive")
{
    Item made;
    made.id = id;
    made.name = name;
    made.sku = sku;
    made.sellPrice = price;
    made.taxRateId = taxRateId;
    made.pricingMode = mode;
    made.stock = 10;
    return made;
}

// Builds a customer whose tax number is derived from the name, "GST-Asha" for Asha, so a test can
// tell a number taken from the customer from one that came with the source document. Empty
// creditDays means the customer has no default due date to offer.
Customer customer(qint64 id, const QString &name, const QString &state = {}, std::optional<int> creditDays = {})
{
    Customer made;
    made.id = id;
    made.name = name;
    made.state = state;
    made.phone = "9876543210";
    made.gstNumber = "GST-" + name;
    made.creditDueDays = creditDays;
    return made;
}

// The rates are filled by position, so the order matters: 18 is the total, 9 and 9 are the CGST
// and SGST halves for a sale within one state, and the next 18 is the IGST for a sale to another
// state.
const TaxRate gst18{1, "GST 18%", "gst", 18, 9, 9, 18, 0};
const TaxRate gst5{2, "GST 5%", "gst", 5, 2.5, 2.5, 5, 0};

// The common starting state. Later tests pick items and customers from it by index as well as by
// id, so changing the order of either list changes what they test. Passing false turns the
// business's tax switch off while the items keep their tax rate ids.
InvoiceEditorState loaded(bool taxEnabled = true)
{
    InvoiceEditorState state;
    // Sugar has no tax template and Rice has no SKU. The first gives lines whose total is simply
    // the price; the second makes a match by name necessary.
    state.knownItems = {item(1, "Tea", "TEA-1", 100, 1), item(2, "Sugar", "SUG", 40), item(3, "Rice", "", 60, 2)};
    // Two customers are called Asha, so a name alone is ambiguous and the stored id has to settle
    // it. Ravi's "kerala" differs from the listed "Kerala" by case alone, which is enough for it
    // not to count as a listed state.
    state.knownCustomers = {customer(10, "Asha", "Karnataka", 30), customer(11, "Ravi", "kerala"), customer(12, "Asha")};
    state.selectedCountry = SupportedCountries::india();
    // The business state is padded with spaces, yet the split tests below need it to count as the
    // same state as a customer's plain "Karnataka". The rates come with id 2 first, so choosing a
    // rate by position instead of by id would give Tea 5%.
    state.applyTaxSetup(taxEnabled, " Karnataka ", {gst5, gst18});
    return state;
}

// Flattens the lines to text such as "Tea#1 x2 @95", so one comparison covers name, id, quantity,
// price and order. A line without an item id prints as #0. The arguments are substituted one after
// another, so an item name must not contain a marker such as %2.
QStringList lineNames(const InvoiceEditorState &state)
{
    QStringList names;
    for (const BillItem &line : state.billItems)
        names << QStringLiteral("%1#%2 x%3 @%4").arg(line.item.name).arg(line.item.id.value_or(0)).arg(line.quantity).arg(line.price);
    return names;
}

} // namespace

// Each row starts from an acceptable state and changes what its name says. Besides the wording of
// the messages, the rows fix which payment mode each check applies to and how much rounding error
// it forgives.
TEST(InvoiceEditorState, SaveChecksRefuseInOrderWithTheirMessages)
{
    struct Case {
        const char *name;
        // Decides whether a stored invoice is set up at all; receivedBefore is not used when this
        // is false.
        bool editing;
        QString mode;
        double receivedBefore;     // an edited invoice's stored paid amount
        // The text as typed, not a number, because refusing badly written amounts is part of what
        // is checked.
        QString collected;
        double price;              // one line at this price; 0: no lines
        // An empty message means the save is allowed.
        QString message;
    };
    // The tolerance rows are 0.00005 off: 499.99995 passes against 500 received, and 100.00005
    // passes against a total of 100, while 100.1 is refused. The amount 10000000000000 is exactly
    // the limit and also far above the total of 100, so the size check has to come before the
    // comparison with the total. "1e2" and "1,00" are refused although either could be read as
    // 100, which would have fitted the total.
    const std::vector<Case> cases = {
        {"no lines", false, "cash", 0, "", 0, "Please add at least one item"},
        {"edited below received", true, "credit", 500, "", 450,
         "Edited grand total cannot be less than already received amount (Rs. 500.00)."},
        {"edited within tolerance", true, "credit", 500, "", 499.99995, ""},
        {"edited cash ignores received", true, "cash", 500, "", 450, ""},
        {"collected negative", false, "credit", 0, "-5", 100, "Collected Now must be a number, like 1250 or 1,250.50."},
        {"collected typo", false, "credit", 0, "1e2", 100, "Collected Now must be a number, like 1250 or 1,250.50."},
        {"collected too large", false, "credit", 0, "10000000000000", 100,
         "Collected Now is too large: it must be less than 10 lakh crore (1,00,00,00,00,00,000)."},
        {"collected above total", false, "credit", 0, "100.1", 100, "Collected amount cannot be greater than grand total"},
        {"collected within tolerance", false, "credit", 0, "100.00005", 100, ""},
        {"collected with grouping", false, "credit", 0, "1,000", 1500, ""},
        {"collected with a comma that groups nothing", false, "credit", 0, "1,00", 100,
         "Collected Now must be a number, like 1250 or 1,250.50."},
        {"collected ignored on cash", false, "cash", 0, "-5", 100, ""},
    };
    for (const Case &c : cases) {
        // A fresh state for each row keeps one row's mode, amount or stored invoice from leaking
        // into the next. With tax off, the grand total is the line's price.
        InvoiceEditorState state = loaded(false);
        state.editMode = c.editing;
        state.paymentMode = c.mode;
        state.collectedAmount = c.collected;
        if (c.editing) {
            Invoice stored;
            stored.paidAmount = c.receivedBefore;
            state.existingInvoice = stored;
        }
        // Sugar at quantity 1 makes the total equal to the price, so a price of 450 is compared
        // directly with the 500 already received. A price of 0 leaves the list empty, which is the
        // refusal the first row expects.
        if (c.price > 0)
            state.billItems = {BillItem{state.knownItems[1], 1, c.price, "inclusive", std::nullopt}};
        EXPECT_EQ(state.saveRefusal(state.totals()), c.message) << c.name;
    }
}

// The stored form is a plus sign, the dial code and the digits without spaces. A number typed with
// its own code ignores the selected country, so "+44 20 7946 0000" stays British while India is
// selected.
TEST(InvoiceEditorState, StoredPhoneKeepsItsOwnDialCodeElseTakesTheCountrys)
{
    // Each row holds the typed text, the selected country and the stored result. A lone "0" gives
    // an empty string: once the trunk zero is dropped nothing is left, and a bare "+91" must not
    // be stored as a phone. Blank input is empty for the same reason.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"+44 20 7946 0000", "IN", "+442079460000"},
        {"98765 43210", "IN", "+919876543210"},
        // A number as dialled at home keeps no trunk 0 behind the dial code; "00" dials abroad.
        {"09876543210", "IN", "+919876543210"},
        {"0044 20 7946 0000", "IN", "+442079460000"},
        {"0", "IN", ""},
        {" 555 0100 ", "US", "+15550100"},
        {"   ", "IN", ""},
    };
    for (const auto &[typed, country, stored] : cases) {
        InvoiceEditorState state;
        state.selectedCountry = SupportedCountries::byCode(country);
        state.phone = typed;
        EXPECT_EQ(state.fullPhoneNumber(), stored) << typed.toStdString();
    }
}

// An edit load mixes two sources: the item's identity comes from today's catalogue when its id is
// still there, while price, pricing mode and tax come from the line's snapshots, so reopening an
// invoice doesn't reprice it.
TEST(InvoiceEditorState, EditLoadLinksTheStoredCustomerAndRebuildsGoneItems)
{
    InvoiceEditorState state = loaded();
    state.editMode = true;
    InvoiceBundle bundle;
    bundle.invoice.invoiceNumber = "INV-7";
    bundle.invoice.customerName = "asha ";        // both Ashas match the name
    bundle.invoice.customerId = 12;               // the second one is the stored link
    // India is selected before the load. The stored code has to switch the country to US and leave
    // "5550100" as the local part; otherwise the next save would put the wrong dial code in front.
    bundle.invoice.customerPhone = "+15550100";
    bundle.invoice.customerState = "Kerala";
    bundle.invoice.paymentMode = "credit";
    bundle.invoice.dueDate = "2026-04-14T00:00:00Z";
    InvoiceLine kept;                              // an item still in the catalogue
    kept.itemId = 1;
    // The old name differs from the catalogue's "Tea", and 90 differs from today's 100, so the
    // checks below show which source each value was taken from.
    kept.itemNameSnapshot = "Old tea name";
    kept.sellPriceSnapshot = 90;
    kept.quantity = 2;
    kept.taxLabelSnapshot = "GST 12% (old)";
    kept.taxCategorySnapshot = "gst";
    kept.taxTotalRateSnapshot = 12;
    kept.igstRateSnapshot = 12;
    InvoiceLine gone;                              // an archived item: rebuilt from the snapshots
    gone.itemId = 99;
    gone.itemNameSnapshot = "Saffron";
    gone.skuSnapshot = "SAF";
    gone.hsnCodeSnapshot = "0910";
    gone.unitOfMeasureSnapshot = "Gram";
    gone.pricingModeSnapshot = "exclusive";
    gone.sellPriceSnapshot = 250;
    gone.quantity = 1.5;
    bundle.lines = {kept, gone};

    state.loadExisting(bundle);

    ASSERT_TRUE(state.selectedCustomer.has_value());
    EXPECT_EQ(state.selectedCustomer->id, 12);
    EXPECT_EQ(state.selectedCountry->code, "US");
    EXPECT_EQ(state.phone, "5550100");
    EXPECT_EQ(state.dueDate, QDate(2026, 4, 14));
    EXPECT_EQ(state.invoiceNumber, "INV-7");
    ASSERT_EQ(state.billItems.size(), 2);
    EXPECT_EQ(state.billItems[0].item.name, "Tea");
    EXPECT_EQ(state.billItems[0].price, 90);
    // Tea's template is 18% today, but the line keeps the 12% it was saved with, including its old
    // label. The rate is rebuilt from the snapshot because no current rate matches it.
    ASSERT_TRUE(state.billItems[0].taxRate.has_value());
    EXPECT_EQ(state.billItems[0].taxRate->totalRate, 12);
    EXPECT_EQ(state.billItems[0].taxRate->name, "GST 12% (old)");
    const Item &rebuilt = state.billItems[1].item;
    EXPECT_EQ(rebuilt.id, 99);
    EXPECT_EQ(rebuilt.name, "Saffron");
    EXPECT_EQ(rebuilt.sku, "SAF");
    EXPECT_EQ(rebuilt.hsnCode, "0910");
    EXPECT_EQ(rebuilt.unitOfMeasure, "Gram");
    EXPECT_EQ(state.billItems[1].pricingMode, "exclusive");
    // The snapshot carries no tax label or rate, so the rebuilt line has no rate at all.
    EXPECT_FALSE(state.billItems[1].taxRate.has_value());

    // The stored customer, read by its id although archived, wins over a listed namesake.
    Customer archived;
    // This id is not in knownCustomers, so the record can reach the state through the second
    // argument alone.
    archived.id = 4040;
    archived.name = "Asha";
    archived.isArchived = true;
    bundle.invoice.customerId = 4040;
    state.loadExisting(bundle, archived);
    ASSERT_TRUE(state.selectedCustomer.has_value());
    EXPECT_EQ(state.selectedCustomer->id, 4040);
    EXPECT_EQ(state.header(state.totals(), state.paymentSnapshot(state.totals().grandTotal), "now").customerId, 4040)
        << "a save keeps the link";

    // Without a stored link (or with one to a customer that is gone) the name decides.
    state.loadExisting(bundle);
    // The bundle still says 4040, but without the archived record that id finds nobody. The name
    // "asha " then matches ids 10 and 12, ignoring case and the trailing space, and the first in
    // the list wins.
    EXPECT_EQ(state.selectedCustomer->id, 10);
    bundle.invoice.customerName = "Nobody";
    state.loadExisting(bundle);
    // The previous load had selected a customer, so loading again must also clear the selection
    // when nothing matches.
    EXPECT_FALSE(state.selectedCustomer.has_value());
}

// The stored invoice type, not the business's current switch, decides whether an edited invoice
// shows tax. Otherwise turning the switch off would change the total of an invoice already issued.
TEST(InvoiceEditorState, AnEditedGstInvoiceKeepsItsTaxAfterTheSwitchIsTurnedOff)
{
    // Saved while tax was on: one exclusive line of 100 at a frozen 18%, same state.
    InvoiceBundle bundle;
    bundle.invoice.invoiceNumber = "GST-1";
    bundle.invoice.invoiceType = "gst_invoice";
    bundle.invoice.customerState = "Karnataka";
    InvoiceLine line;
    // Sugar has no tax template, so the 18% on this line can come from its snapshot and from
    // nowhere else.
    line.itemId = 2;
    line.itemNameSnapshot = "Sugar";
    line.pricingModeSnapshot = "exclusive";
    line.sellPriceSnapshot = 100;
    line.quantity = 1;
    line.taxLabelSnapshot = "GST 18%";
    line.taxCategorySnapshot = "gst";
    line.taxTotalRateSnapshot = 18;
    line.cgstRateSnapshot = 9;
    line.sgstRateSnapshot = 9;
    line.lineTotal = 118;
    bundle.lines = {line};

    for (const bool switchOn : {true, false}) {
        InvoiceEditorState state = loaded(switchOn);
        state.editMode = true;
        state.loadExisting(bundle);
        // Tea costs 100 with tax included, so its taxable part is 100 / 1.18 = 84.7458 and its tax
        // 15.2542. With the switch on, the invoice's tax is 18 + 15.2542, rounded to 33.25; with
        // it off, Tea adds nothing and the tax stays 18.
        state.addItem(state.knownItems[0]);          // Tea, whose template is GST 18% today
        const InvoiceTotals totals = state.totals();
        const Invoice header = state.header(totals, state.paymentSnapshot(totals.grandTotal), "now");
        EXPECT_EQ(header.invoiceType, "gst_invoice") << switchOn;
        EXPECT_DOUBLE_EQ(state.lineSnapshots()[0].lineTotal, 118) << switchOn;
        EXPECT_DOUBLE_EQ(state.lineSnapshots()[0].cgstRateSnapshot, 9) << switchOn;
        // A new line follows today's templates only while the switch is on (then both lines are
        // one 18 % group: 18 + 15.2542 of tax, to the paisa).
        EXPECT_DOUBLE_EQ(totals.taxAmount, switchOn ? 33.25 : 18) << switchOn;
        EXPECT_TRUE(state.showsTax()) << switchOn;
    }

    // A bill of supply stays one, and a new invoice with the switch off is one.
    bundle.invoice.invoiceType = "non_gst_invoice";
    // The switch is off in this state too, so the stored type and the switch agree; the last check
    // shows a new invoice reaching the same type without any stored one.
    InvoiceEditorState state = loaded(false);
    state.editMode = true;
    state.loadExisting(bundle);
    EXPECT_FALSE(state.showsTax());
    EXPECT_EQ(state.draft().invoiceTypeToSave(), "non_gst_invoice");
    EXPECT_EQ(loaded(false).draft().invoiceTypeToSave(), "non_gst_invoice");
}

// Each source document has its own order for finding items and its own rule for the customer's
// state. The blocks use separate states, so a prefill in one cannot affect another.
TEST(InvoiceEditorState, PrefillsMatchItemsAndCustomersBySourceRules)
{
    // Quotation: items by id, else rebuilt; rates only when name and total rate both match.
    {
        InvoiceEditorState state = loaded();
        InvoiceSource::Quotation quotation;
        quotation.customerId = 11;
        quotation.customerName = "Ravi K";
        quotation.customerState = "kerala";       // kept as written
        // The last numbers are total rate, price and quantity: 18, 95, 2 becomes "Tea#1 x2 @95".
        // The quoted 95 is kept although the catalogue says 100.
        InvoiceSource::QuotationLine byName{1, "Tea", "TEA-1", "", "Piece", "GST 18%", "inclusive", 18, 95, 2};
        // The label matches the 5% rate but the total is 12, so the line must get no rate rather
        // than one that contradicts the quotation.
        InvoiceSource::QuotationLine otherRate{3, "Rice", "", "", "Piece", "GST 5%", "inclusive", 12, 50, 1};
        InvoiceSource::QuotationLine gone{77, "Honey", "HNY", "0409", "Jar", "No Tax", "exclusive", 0, 300, 1};
        // Quoted as "No Tax" for an item whose template taxes it: it stays untaxed.
        InvoiceSource::QuotationLine untaxed{1, "Tea", "TEA-1", "", "Piece", "No Tax", "exclusive", 0, 100, 1, true};
        state.prefillFromQuotation(quotation, {byName, otherRate, gone, untaxed}, today);
        // The link and the text are separate: id 11 selects Ravi, while the name stays "Ravi K" as
        // quoted.
        EXPECT_EQ(state.selectedCustomer->id, 11);
        EXPECT_EQ(state.customerName, "Ravi K");
        EXPECT_EQ(state.customerState, "kerala");
        EXPECT_EQ(lineNames(state), QStringList({"Tea#1 x2 @95", "Rice#3 x1 @50", "Honey#77 x1 @300", "Tea#1 x1 @100"}));
        EXPECT_EQ(state.billItems[0].taxRate, gst18);
        EXPECT_FALSE(state.billItems[1].taxRate.has_value());
        EXPECT_EQ(state.billItems[2].item.unitOfMeasure, "Jar");
        EXPECT_EQ(state.billItems[2].pricingMode, "exclusive");
        // The type is set on a copy, so the last check of this block can still show that the
        // prefill itself left the type open.
        InvoiceEditorState gst = state;
        gst.setInvoiceType(QStringLiteral("gst_invoice"));
        const InvoiceDraft draft = gst.draft();
        EXPECT_DOUBLE_EQ(draft.lineTotal(state.billItems[3]), 100) << "not taxed by the item's template";
        EXPECT_EQ(draft.appliedTaxRateFor(state.billItems[0]), gst18) << "a matched template still taxes";
        // The rate is present and zero, not missing. That is how an untaxed quote differs from a
        // line that may fall back to the item's template.
        EXPECT_EQ(draft.appliedTaxRateFor(state.billItems[3])->totalRate, 0);
        EXPECT_FALSE(state.invoiceType.has_value()) << "the user still chooses the type";
    }
    // Online order: SKU ignoring case, then name; unmatched lines kept without an item and named.
    {
        InvoiceEditorState state = loaded();
        InvoiceSource::OnlineOrder order{"Meera", "+919000000000", "Kochi", "Deliver fast | State:  Kerala | COD"};
        // "Any name" with "tea-1" finds Tea, so the SKU is tried before the name; "SUG " also
        // shows that outer spaces are ignored. Rice has an empty SKU on both sides and is found by
        // name. Ghee matches nothing, so it stays as a line and is returned for the user to be
        // told.
        const QStringList unmatched = state.prefillFromOnlineOrder(
            order, {{"Any name", "tea-1", 110, 1}, {"sugar", "SUG ", 45, 2}, {"Rice", "", 65, 3}, {"Ghee", "GH", 500, 1}});
        EXPECT_EQ(state.customerState, "Kerala");
        EXPECT_FALSE(state.selectedCustomer.has_value());
        EXPECT_TRUE(state.gstNumber.isEmpty());
        EXPECT_EQ(lineNames(state), QStringList({"Tea#1 x1 @110", "Sugar#2 x2 @45", "Rice#3 x3 @65", "Ghee#0 x1 @500"}));
        EXPECT_FALSE(state.billItems[3].item.id.has_value());
        EXPECT_EQ(unmatched, QStringList({"Ghee"}));
        EXPECT_FALSE(state.lineSnapshots()[3].itemId.has_value());
    }
    // Sales order: id, then SKU, then name; a listed state only; the linked customer's state and tax number.
    {
        InvoiceEditorState state = loaded();
        InvoiceSource::SalesOrder order{std::nullopt, "Walk-in", "", "", "kerala", "ORDER-TAX"};
        // Each line reaches a different step: id 3 wins over a name that fits nothing, unknown id
        // 555 falls through to the SKU "sug", "TEA" is found by name ignoring case, and "Lost"
        // fails all three but keeps its price and quantity.
        QStringList unmatched = state.prefillFromSalesOrder(
            order, {{3, "whatever", "", 61, 1}, {555, "x", "sug", 41, 2}, {std::nullopt, "TEA", "", 99, 1},
                    {808, "Lost", "", 10, 4}});
        // "kerala" is not spelled as in the state list, so it is dropped here, whereas the
        // quotation prefill keeps the same text.
        EXPECT_EQ(state.customerState, "");
        EXPECT_EQ(state.gstNumber, "ORDER-TAX");
        EXPECT_EQ(lineNames(state), QStringList({"Rice#3 x1 @61", "Sugar#2 x2 @41", "Tea#1 x1 @99", "Lost#0 x4 @10"}));
        EXPECT_EQ(unmatched, QStringList({"Lost"}));

        InvoiceEditorState linked = loaded();
        // The same order with a link: the customer's state and tax number replace "kerala" and
        // "ORDER-TAX", but the order's own name "Walk-in" stays.
        order.customerId = 10;
        linked.prefillFromSalesOrder(order, {});
        EXPECT_EQ(linked.selectedCustomer->id, 10);
        EXPECT_EQ(linked.customerState, "Karnataka");
        EXPECT_EQ(linked.gstNumber, "GST-Asha");
        EXPECT_EQ(linked.customerName, "Walk-in");
    }
    // Voice: the loaded customer and items by id, else the captured ones; the price is the item's.
    {
        InvoiceEditorState state = loaded();
        InvoiceSource::VoiceDraft voice;
        voice.customer = customer(10, "Asha (spoken)");
        // Item 2 is in the catalogue, so its captured name and price of 1 give way to Sugar at 40.
        // Item 404 is not, so the captured Jaggery at 70 is used as it is.
        voice.lines = {{item(2, "sugar?", "", 1), 3}, {item(404, "Jaggery", "", 70), 1}};
        // Credit is chosen before the prefill because the due date is expected as soon as the
        // prefill returns, with no separate sync call.
        state.paymentMode = "credit";
        state.prefillFromVoice(voice, today);
        EXPECT_EQ(state.customerName, "Asha");
        EXPECT_EQ(lineNames(state), QStringList({"Sugar#2 x3 @40", "Jaggery#404 x1 @70"}));
        EXPECT_EQ(state.dueDate, QDate(2026, 4, 14)) << "the customer's 30 credit days from 15 March";

        InvoiceEditorState deleted = loaded();
        // Nobody in the list has id 999, so the captured customer is used whole, including a state
        // that is not in the list.
        voice.customer = customer(999, "Gone Customer", "not a state");
        deleted.prefillFromVoice(voice, today);
        EXPECT_EQ(deleted.selectedCustomer->id, 999);
        EXPECT_EQ(deleted.customerState, "not a state");
    }
}

TEST(InvoiceEditorState, StateFromAnOnlineOrderNote)
{
    // The state is the text after "State:" up to the next "|" or the end of the note, with outer
    // spaces removed. It must then equal a listed state, case included; otherwise the result is no
    // value rather than an empty string, so a caller can tell that none was found.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"State: Kerala| more", "Kerala"},
        {"note | State:Tamil Nadu", "Tamil Nadu"},
        {"State: kerala", std::nullopt},
        {"no state here", std::nullopt},
        {"State: Atlantis | x", std::nullopt},
    };
    for (const auto &[note, state] : cases)
        EXPECT_EQ(InvoiceEditorState::stateFromNote(note), state) << note.toStdString();
}

TEST(InvoiceEditorState, CustomersItemsAndTheDueDateDefault)
{
    InvoiceEditorState state = loaded();
    state.paymentMode = "credit";
    state.selectCustomer(state.knownCustomers[1], today);      // stored as "kerala"
    EXPECT_EQ(state.customerState, "") << "a state outside the list is dropped";
    // Ravi has no credit days, so there is nothing to build a default from.
    EXPECT_FALSE(state.dueDate.has_value());

    state.selectCustomer(state.knownCustomers[0], today);
    EXPECT_FALSE(state.dueDate.has_value()) << "nothing is due yet";
    state.addItem(state.knownItems[1]);
    EXPECT_TRUE(state.wantsAutoDueDate());
    // The default depends on an amount being due, so it is asked for again once a line exists.
    // Choosing Asha on an empty invoice had left the date unset.
    state.syncCustomerDueDateDefault(today);
    EXPECT_EQ(state.dueDate, QDate(2026, 4, 14));

    state.billItems[0].price = 55;                          // an edited price stays when added again
    // Adding an item already on the invoice raises its quantity instead of making a second line,
    // giving 2 x 55 = 110.
    state.addItem(state.knownItems[1]);
    EXPECT_EQ(lineNames(state), QStringList({"Sugar#2 x2 @55"}));

    // Collected in full: no due date is saved even though one was set.
    state.collectedAmount = "110";
    // The collected 110 equals the total, so nothing is due. The date is left out of the header
    // while the state keeps it, which is why it returns below when 10 is collected and 100 remains
    // due.
    Invoice header = state.header(state.totals(), state.paymentSnapshot(state.totals().grandTotal), "now");
    EXPECT_FALSE(header.dueDate.has_value());
    EXPECT_EQ(header.paymentStatus, "paid");
    state.collectedAmount = "10";
    header = state.header(state.totals(), state.paymentSnapshot(state.totals().grandTotal), "now");
    EXPECT_EQ(header.dueDate, "2026-04-14");
    EXPECT_EQ(header.customerId, 10);

    // Going to cash clears what belongs to credit, the due date and the collected amount, so
    // neither can reach a later save.
    state.setPaymentMode("cash", today);
    EXPECT_FALSE(state.dueDate.has_value());
    EXPECT_TRUE(state.collectedAmount.isEmpty());
    EXPECT_EQ(state.collectedVia, "cash");

    EXPECT_EQ(state.itemForBarcode(" ABC123 "), std::nullopt);
    // The stored code is lower case and the scanned one is upper case with spaces around it; the
    // lookup must ignore both differences.
    state.knownItems[2].barcodeValue = "abc123";
    EXPECT_EQ(state.itemForBarcode(" ABC123 ")->id, 3);
}

TEST(InvoiceEditorState, SummaryRowsFollowTheTaxSituation)
{
    // Turns the rows into text such as "Total Tax=Rs. 0.00 (muted)", leaving out dividers. A row
    // without a value, such as a note, shows its label alone.
    auto labels = [](const InvoiceEditorState &state) {
        QStringList shown;
        for (const InvoiceSummaryRow &row : InvoiceSummary::rows(state))
            if (row.kind != InvoiceSummaryRow::Kind::Divider)
                shown << row.label + (row.value.isEmpty() ? "" : "=" + row.value) + (row.muted ? " (muted)" : "");
        return shown;
    };
    InvoiceEditorState off = loaded(false);
    off.addItem(off.knownItems[0]);
    EXPECT_EQ(labels(off), QStringList({"Subtotal=Rs. 100.00", "Grand Total=Rs. 100.00", "Payment Mode=Cash",
                                        "Payment Status=Paid", "Paid Amount=Rs. 100.00", "Due Amount=Rs. 0.00"}));
    EXPECT_EQ(InvoiceSummary::title(off), "Summary");

    // The business's state not set: tax waits for it.
    InvoiceEditorState noState = loaded();
    noState.setInvoiceType(QStringLiteral("gst_invoice"));
    noState.addItem(noState.knownItems[0]);
    // Kept before clearing so that the later copies can put back the very value the tax setup
    // produced.
    const QString businessState = noState.businessState;
    noState.businessState.clear();
    const QStringList waiting = labels(noState);
    // A GST invoice never shows a VAT row, not even a muted zero.
    EXPECT_TRUE(waiting.filter(QRegularExpression("^VAT")).isEmpty()) << waiting.join("|").toStdString();
    EXPECT_TRUE(waiting.contains("Total Tax=Rs. 0.00 (muted)"));
    EXPECT_EQ(InvoiceSummary::lineTaxLabel(noState, 0), "No Tax");

    InvoiceEditorState same = noState;
    same.businessState = businessState;
    same.customerState = "Karnataka";
    const QStringList split = labels(same);
    // 15.2542 of tax is 15.25: CGST 7.62, and SGST takes the odd paisa.
    EXPECT_TRUE(split.contains("CGST 9%=Rs. 7.62")) << split.join("|").toStdString();
    EXPECT_TRUE(split.contains("Output SGST=Rs. 7.63"));
    // The displayed rate is the price before tax, 100 / 1.18 = 84.7458, shown as 84.75. Together
    // with 15.25 of tax it gives back the 100 charged.
    EXPECT_EQ(CurrencyFormat::format(InvoiceSummary::displayRate(same, 0)), "Rs. 84.75");

    // A walk-in customer without a state buys at the shop: the same split, and the note says so.
    InvoiceEditorState walkIn = same;
    walkIn.customerState.clear();
    const QStringList atTheShop = labels(walkIn);
    EXPECT_TRUE(atTheShop.contains("CGST 9%=Rs. 7.62")) << atTheShop.join("|").toStdString();
    EXPECT_TRUE(atTheShop.contains("Output SGST=Rs. 7.63"));
    EXPECT_TRUE(atTheShop.first().contains("supplied in " + businessState)) << atTheShop.first().toStdString();
    EXPECT_EQ(InvoiceSummary::lineTaxLabel(walkIn, 0), "GST 18%");

    InvoiceEditorState other = same;
    // The same 15.25 is now one IGST amount, since the customer's state differs from the
    // business's.
    other.customerState = "Kerala";
    EXPECT_TRUE(labels(other).contains("Output IGST=Rs. 15.25"));

    // A bill of supply charges no tax: no tax row at all, whatever the states and the items.
    const struct {
        const char *name;
        QString businessState;
        QString customerState;
    } bills[] = {{"same state", businessState, "Karnataka"},
                 {"other state", businessState, "Kerala"},
                 {"no business state", "", "Karnataka"}};
    for (const auto &c : bills) {
        InvoiceEditorState bill = loaded();
        bill.setInvoiceType(QStringLiteral("non_gst_invoice"));
        // Both items carry tax templates, so a tax row would appear if the invoice type were
        // ignored. Their prices of 100 and 60 add up to 160 with nothing added or taken off.
        bill.addItem(bill.knownItems[0]);
        bill.addItem(bill.knownItems[2]);
        bill.businessState = c.businessState;
        bill.customerState = c.customerState;
        const QStringList shown = labels(bill);
        EXPECT_TRUE(shown.first().contains("Bill of Supply")) << c.name;
        // The first row is the note, which may mention tax in explaining why there is none; every
        // row after it must be free of the three words.
        for (const QString &row : shown)
            for (const char *tax : {"Tax", "VAT", "GST"})
                EXPECT_TRUE(row == shown.first() || !row.contains(tax)) << c.name << ": " << row.toStdString();
        EXPECT_TRUE(shown.contains("Grand Total=Rs. 160.00")) << c.name << ": " << shown.join("|").toStdString();
    }
}
