/*
 * Creates and edits quotations on top of SalesDocEditor: quotationKind describes the form, and the
 * class fills it, gives its sums and saves it. Whether the quotation handed in has an id decides
 * between creating and editing. A save prices the draft lines into snapshots, stores them and
 * makes the PDF in one action, whose result reaches the screen through a shared Saved. Once
 * stored, the screen edits that same quotation, so pressing save again updates it instead of
 * creating a second one.
 */
#include "CreateQuotationScreen.h"

#include "QuotationNumberCard.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/salesdocs/SalesDocCustomerFields.h"
#include "services/quotations/QuotationService.h"
#include "utils/CurrencyFormat.h"
#include "utils/IstTime.h"
#include "widgets/ActionRunner.h"
#include "widgets/EditorFrame.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/UnsavedChanges.h"

#include <QPlainTextEdit>
#include <QRegularExpression>

namespace {

// The item's name over its SKU (else category) and price; the separator only between two parts.
QString itemSuggestionText(const Item &item)
{
    const QString code = item.sku.isEmpty() ? item.category : item.sku;
    const QString price = CurrencyFormat::format(item.sellPrice);
    // With no SKU and the category "Tools" the second line is "Tools • " and the price; with
    // neither, it is the price alone.
    const QString under = code.isEmpty() ? price : code + QStringLiteral(" • ") + price;
    return item.name + QLatin1Char('\n') + under;
}

// A quotation: one column under headings, with validity, taxed lines edited in a sheet, notes
// and terms, and a save that stays in view.
SalesDocEditorKind quotationKind()
{
    SalesDocEditorKind kind;
    kind.screenName = QStringLiteral("createQuotationScreen");
    kind.titles = {QStringLiteral("Create Quotation"), QStringLiteral("Edit Quotation")};
    kind.saveLabels = {QStringLiteral("Save Quotation"), QStringLiteral("Update Quotation")};
    kind.saveName = QStringLiteral("saveQuotationButton");
    kind.saveInFooter = true;
    kind.savingLabel = QStringLiteral("Saving…");
    kind.customerTitle = QStringLiteral("Customer");
    kind.customerTexts = {QStringLiteral("Enter customer name"), QStringLiteral("Phone"), QStringLiteral("Enter address"),
                          QStringLiteral("Select state"), false};
    kind.customerLook = {8, [](const Customer &found) { return found.name + QLatin1Char('\n') + found.phone; },
                         QStringLiteral("customerSuggestion")};
    kind.dialablePhone = true;
    kind.validity = true;
    kind.itemsTitle = QStringLiteral("Items");
    kind.itemHint = QStringLiteral("Search item by name, SKU or barcode");
    kind.itemLook = {8, &itemSuggestionText, QStringLiteral("itemSuggestion")};
    kind.searchDelay = 250;
    // Like `read` below, this hands the editor a function to call, so the kind describes the data
    // it needs as well as the look.
    kind.readCost = &QuotationEditorData::valuationsOf;
    kind.linesName = QStringLiteral("lineCards");
    kind.emptyLinesText = QStringLiteral("No items added yet. Search an item or scan a barcode to add it.");
    kind.emptyLinesName = QStringLiteral("noLinesText");
    kind.notesTitle = QStringLiteral("Notes & Terms");
    // The order matters: noteField(0) is the notes and noteField(1) the terms, both when filling
    // and when saving.
    kind.notes = {{QStringLiteral("Notes"), QStringLiteral("notesField"), QStringLiteral("Notes"),
                   QStringLiteral("Add any notes for the customer..."), 3},
                  {QStringLiteral("Terms & Conditions"), QStringLiteral("termsField"), QStringLiteral("Terms & Conditions"),
                   QStringLiteral("Enter terms and conditions..."), 4}};
    kind.summaryTitle = QStringLiteral("Totals");
    kind.summaryName = QStringLiteral("totalsCard");
    // These rows stand in the same order as the texts _sums answers: subtotal, tax, grand total.
    kind.summary = {{{QStringLiteral("Subtotal"), QStringLiteral("subtotalValue")},
                     {QStringLiteral("Tax"), QStringLiteral("taxValue")},
                     {QStringLiteral("Grand Total"), QStringLiteral("grandTotalValue")}}};
    kind.read = &QuotationEditorData::load;
    return kind;
}

} // namespace

// Passes an empty quotation on because the other constructor reads through m_quotation. It has no
// id, so the screen starts in create mode, and the placeholder is dropped afterwards.
CreateQuotationScreen::CreateQuotationScreen(QWidget *parent) : CreateQuotationScreen(Quotation(), {}, parent)
{
    m_quotation.reset();
}

CreateQuotationScreen::CreateQuotationScreen(Quotation quotation, QList<QuotationLine> lines, QWidget *parent)
    : SalesDocEditor(quotationKind(), parent), m_quotation(std::move(quotation)), m_storedLines(std::move(lines))
{
    // A quotation without an id counts as new, even if it comes with values.
    m_editing = m_quotation->id.has_value();
    // Only what the stored quotation names: its lines' items and its customer.
    for (const QuotationLine &stored : m_storedLines) {
        // Items are noted once and lines without one are skipped: 4, 4, none and 6 give 4 and 6.
        if (stored.itemId && !m_storedItemIds.contains(*stored.itemId))
            m_storedItemIds.append(*stored.itemId);
    }
    m_storedCustomerId = m_quotation->customerId;
    // Once this screen has stored its quotation (its PDF failing or not), leaving tells the opener,
    // which then shows the stored one.
    m_frame->setOnBack([this] { UnsavedChanges::leave(this, m_stored ? QVariant(true) : QVariant()); });
}

CreateQuotationScreen::~CreateQuotationScreen() = default;

QString CreateQuotationScreen::_buildFullPhoneNumber(const QString &typed, const std::optional<Country> &country)
{
    // Spaces go and the country's dial code is put in front unless the number already starts with
    // "+". With the dial code "+91", "12345 678" becomes "+9112345678", while "+44 123" becomes
    // "+44123". Without a country the number stays without a prefix.
    QString phone = typed.trimmed();
    if (phone.isEmpty())
        return {};
    phone.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!phone.startsWith(QLatin1Char('+')) && country)
        phone = country->dialCode + phone;
    return phone;
}

void CreateQuotationScreen::_addHead(QWidget *body, QVBoxLayout *column)
{
    // The card is made with the form's head, and _fill, _formExtras and _save rely on it being
    // there.
    m_numberCard = new QuotationNumberCard(body, column, m_runner);
}

void CreateQuotationScreen::_fill(const SalesDocEditorSetup &setup)
{
    // A new quotation takes just the profile's terms and the number preview; the remaining fields
    // keep what they started with.
    if (!isEditMode()) {
        noteField(1)->setPlainText(setup.profile.termsAndConditions);
        m_numberCard->setNumber(setup.numberPreview);
        m_numberCard->redraw();
        return;
    }
    const Quotation &q = *m_quotation;
    m_customer->fill(q.customerName, q.customerPhone, q.customerAddress, q.customerTaxId, q.customerState);
    // A missing or unreadable date leaves m_validity as it was instead of clearing it.
    if (q.validityDate && QDate::fromString(q.validityDate->trimmed(), Qt::ISODate).isValid())
        m_validity = QDate::fromString(q.validityDate->trimmed(), Qt::ISODate);
    noteField(0)->setPlainText(q.notes);
    noteField(1)->setPlainText(q.termsAndConditions);
    // Stored lines become draft lines again with the help of the loaded items and rates. They are
    // appended, so m_lines has to be empty before this.
    for (const QuotationLine &stored : m_storedLines)
        m_lines.append(QuotationPricing::fromStored(stored, setup.items, setup.rates));
    m_numberCard->showStored(q.quotationNumber);
}

QStringList CreateQuotationScreen::_sums() const
{
    const QuotationTotals sums = totals();
    return {CurrencyFormat::format(sums.subtotal), CurrencyFormat::format(sums.tax), CurrencyFormat::format(sums.grandTotal)};
}

QStringList CreateQuotationScreen::_formExtras() const
{
    // The automatic number is the database's preview, not something entered.
    return {m_numberCard->isManual() ? m_numberCard->number() : QString()};
}

QCoro::Task<void> CreateQuotationScreen::_setManualNumber(bool manual)
{
    return m_numberCard->setManual(manual);
}

QCoro::Task<void> CreateQuotationScreen::_save()
{
    // Taken once at the start, because a successful save sets m_editing while this save's own
    // steps still need to know how it began.
    const bool edit = isEditMode();
    const QuotationTaxSetup taxes = taxSetup();
    const QuotationTotals sums = totals();
    Quotation q;
    // A new quotation goes out without a number; the one in the service's answer is put in after
    // the store.
    q.quotationNumber = edit ? m_quotation->quotationNumber : QString();
    q.status = edit ? m_quotation->status : QuotationStatus::draft;
    m_customer->writeInto(q);
    // Replaces the phone after writeInto, so the number with its dial code is the one kept; the
    // two steps must stay in this order.
    q.customerPhone = _buildFullPhoneNumber(m_customer->phone(), setup().country);
    // An edit keeps the original date, so changing a quotation does not redate it.
    q.quotationDate = edit ? m_quotation->quotationDate : IstTime::nowUtcIso();
    q.validityDate = m_validity ? std::optional<QString>(m_validity->toString(Qt::ISODate)) : std::nullopt;
    q.subtotal = sums.subtotal;
    q.taxAmount = sums.tax;
    q.grandTotal = sums.grandTotal;
    q.notes = noteField(0)->toPlainText().trimmed();
    q.termsAndConditions = noteField(1)->toPlainText().trimmed();
    // These values have no field on the form, so they are carried over from the loaded quotation;
    // otherwise the update would be sent without them.
    if (edit) {
        q.id = m_quotation->id;
        q.convertedInvoiceId = m_quotation->convertedInvoiceId;
        q.createdAt = m_quotation->createdAt;
        q.updatedAt = m_quotation->updatedAt;
    }
    // The same snapshots are stored, printed in the PDF and kept as m_storedLines, so the three
    // agree.
    QList<QuotationLine> snapshots;
    for (const QuotationDraftLine &line : m_lines)
        snapshots.append(QuotationPricing::snapshot(line, taxes));
    const QString typed = m_numberCard->number().trimmed();
    // Passed on only for a new quotation in manual mode with something typed: " Q-7 " gives "Q-7",
    // while spaces alone give none.
    const std::optional<QString> manual =
        !edit && m_numberCard->isManual() && !typed.isEmpty() ? std::optional<QString>(typed) : std::nullopt;
    const std::optional<BusinessProfile> profile = setup().profile;
    // What was stored, and its PDF: the screen takes them once the save has succeeded.
    struct Saved {
        Quotation quotation;
        QuotationPdfAttempt pdf;
    };
    // Shared by the action, which fills it, and the callback, which reads it after the action has
    // ended.
    auto saved = std::make_shared<Saved>();
    auto pending = m_runner->run(
        [edit, q, snapshots, manual, profile, saved]() -> QCoro::Task<QString> {
            // The captured quotation is constant inside the lambda, so a copy takes the new id and
            // number.
            Quotation stored = q;
            if (edit) {
                co_await QuotationService::updateQuotation(stored, snapshots, *stored.id);
            } else {
                const QJsonObject answer = co_await QuotationService::createQuotation(stored, snapshots, manual);
                stored.id = answer.value(QStringLiteral("quotation_id")).toInteger();
                stored.quotationNumber = answer.value(QStringLiteral("quotation_number")).toString();
            }
            saved->quotation = stored;
            // The stored quotation as the customer gets it; a failure here keeps it stored.
            saved->pdf = co_await QuotationEditorData::pdfOf(profile, snapshots, stored);
            // A failed PDF comes back as a text and not as a failed save, so the screen still
            // takes over the stored quotation and the user is told what is missing.
            if (!saved->pdf.pdf)
                co_return QStringLiteral("Quotation %1 is saved, but its PDF could not be made: %2")
                    .arg(stored.quotationNumber, saved->pdf.failure);
            co_return QString();
        },
        [this, saved, snapshots] {
            // From here on this screen edits the stored quotation: a retry updates it.
            m_quotation = saved->quotation;
            m_storedLines = snapshots;
            m_stored = true;
            // From now on isEditMode answers true, which sends the next save down the update path.
            m_editing = true;
            m_numberCard->showStored(saved->quotation.quotationNumber);
            m_frame->markClean();
            // Without a PDF the editor stays open, so the user can save again to retry it or go
            // back.
            if (saved->pdf.pdf)
                _showSavedPdf(*saved->pdf.pdf, saved->quotation.quotationNumber);
        });
    co_await std::move(pending);
}

// The PDF and number are taken by value and copied into the loader, so they do not depend on the
// Saved they came from.
void CreateQuotationScreen::_showSavedPdf(QuotationPdfResult pdf, QString number)
{
    // The editor closes once its preview does.
    m_runner->load(
        [pdf, number] {
            return Navigator::push(new InvoicePreviewScreen(pdf.bytes, pdf.fileName, number, std::nullopt, std::nullopt,
                                                            QStringLiteral("Quotation Preview")));
        },
        [this](QVariant) { Navigator::pop(this, true); });
}
