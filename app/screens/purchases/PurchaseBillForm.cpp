// The purchase-bill editor's form: its sections built once, and redrawn from the draft.
#include "PurchaseBillScreen.h"

#include "PurchaseUi.h"
#include "models/IndianStates.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/IconButton.h"
#include "widgets/SectionHeader.h"
#include "widgets/SuggestionList.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/UiParts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A list of suggestions under a field of this editor, in its own warmer look.
SuggestionList *suggestionList(const QString &name)
{
    // The list is created without a parent. Both callers add it to a layout straight away, which
    // hands it to the widget that layout sits in.
    auto *list = new SuggestionList;
    list->setObjectName(name);
    AppStyle::mark(list, AppStyle::PurchaseSuggestions);
    return list;
}

} // namespace

// Builds the widgets once, from top to bottom; the _refresh methods and _rebuildLines later fill
// them from the draft. Everything except the bill type and its hint goes inside m_form, so hiding
// that one widget hides the whole form, the save button included. The two search handlers are
// connected last, when the fields and suggestion lists of all sections exist.
void PurchaseBillScreen::_buildForm()
{
    _buildTypeSection();
    QVBoxLayout *layout = FormFields::addGroup(m_frame->body(), &m_form);
    m_form->setObjectName(QStringLiteral("purchaseForm"));
    layout->setSpacing(16);
    _buildDetailsSection(layout);
    _buildItemSections(layout);
    QVBoxLayout *summary = m_frame->addSection(QStringLiteral("Summary"), layout);
    summary->parentWidget()->setObjectName(QStringLiteral("summaryCard"));
    // The summary rows get a nested layout of their own, so _refreshSummary can clear all of it
    // without touching anything else in the card.
    m_summary = new QVBoxLayout;
    m_summary->setContentsMargins(0, 0, 0, 0);
    summary->addLayout(m_summary);
    m_frame->addSaveButton(isEditing() ? QStringLiteral("Update Purchase Bill") : QStringLiteral("Save Purchase Bill"), {},
                           [this] { _savePurchaseBill(); }, layout);
    // textChanged also fires when code sets the text, not just when the user types, so filling
    // either search field from code runs its handler as well.
    connect(m_supplierName, &QLineEdit::textChanged, this, [this] { _onSupplierSearchChanged(); });
    connect(m_itemSearch, &QLineEdit::textChanged, this, [this] { _onSearchChanged(); });
}

// The bill type: its choice, or the chosen type (drawn by _refreshTypeSection).
void PurchaseBillScreen::_buildTypeSection()
{
    // The group starts empty. It and the hint below are added to the frame's body rather than to
    // m_form, so they can stay on screen while the form is hidden.
    FormFields::addGroup(m_frame->body(), &m_typeSection);
    m_typeSection->setObjectName(QStringLiteral("billTypeSection"));
    m_chooseHint = FormFields::note(QStringLiteral("Select GST Bill or Non-GST Bill to reveal the full purchase form."),
                                    QStringLiteral("chooseTypeHint"));
    m_frame->body()->addWidget(m_chooseHint);
}

// Adds the bill number, supplier, payment and notes fields in the order they appear. The supplier
// and payment parts have builders of their own that append to the same layout.
void PurchaseBillScreen::_buildDetailsSection(QVBoxLayout *form)
{
    QVBoxLayout *details = m_frame->addSection(QStringLiteral("Purchase Bill Details"), form);
    m_billNumber = FormFields::addLine(details, QStringLiteral("billNumberField"), QStringLiteral("Bill Number"),
                                       isEditing() ? QStringLiteral("Bill number") : QStringLiteral("Auto-assigned on save"));
    // A bill keeps the number it was given: an edited one shows it, and nothing here changes it.
    m_billNumber->setReadOnly(true);
    // Only a new bill gets its text here; the number of an edited bill is not filled in while the
    // form is being built.
    if (!isEditing())
        m_billNumber->setText(QStringLiteral("Auto"));
    _buildSupplierFields(details);
    _buildPaymentFields(details);
    m_notes = FormFields::addText(details, QStringLiteral("notesField"), QStringLiteral("Notes"),
                                  QStringLiteral("Enter notes if needed"));
}

// The name field doubles as the supplier search, so its suggestion list sits directly beneath it.
// The linked text, the state label and the tax ID group are kept as members because _refreshForm
// changes them later.
void PurchaseBillScreen::_buildSupplierFields(QVBoxLayout *details)
{
    details->addWidget(FormFields::fieldLabel(QStringLiteral("Supplier Name")));
    m_supplierName = new QLineEdit;
    m_supplierName->setObjectName(QStringLiteral("supplierNameField"));
    m_supplierName->setAccessibleName(QStringLiteral("Supplier Name"));
    m_supplierName->setPlaceholderText(QStringLiteral("Enter or search supplier name"));
    details->addWidget(m_supplierName);
    m_supplierList = suggestionList(QStringLiteral("supplierSuggestions"));
    details->addWidget(m_supplierList);
    m_linkedText = new QLabel(QStringLiteral("Selected supplier linked successfully."));
    m_linkedText->setObjectName(QStringLiteral("linkedText"));
    AppStyle::mark(m_linkedText, AppStyle::Success);
    details->addWidget(m_linkedText);
    m_supplierPhone = FormFields::addLine(details, QStringLiteral("supplierPhoneField"), QStringLiteral("Supplier Phone"),
                                          QStringLiteral("Enter supplier phone"));
    m_supplierAddress = FormFields::addText(details, QStringLiteral("supplierAddressField"),
                                            QStringLiteral("Supplier Address"), QStringLiteral("Enter supplier address"));
    m_stateLabel = FormFields::fieldLabel(QStringLiteral("Supplier State"));
    details->addWidget(m_stateLabel);
    m_state = new QComboBox;
    m_state->setObjectName(QStringLiteral("supplierStateBox"));
    m_state->setAccessibleName(QStringLiteral("Supplier State"));
    m_state->setPlaceholderText(QStringLiteral("Select supplier state"));
    // The box lists the states in the order of IndianStates::all(). The handler below and
    // _refreshForm both convert between index and name through that same list, so sorting or
    // filtering the box alone would store the wrong state.
    m_state->addItems(IndianStates::all());
    // activated fires only when the user picks an entry, so _refreshForm can set the index without
    // coming back here. The choice affects the credit explanation and the tax split, hence the
    // form and summary redraws.
    connect(m_state, &QComboBox::activated, this, [this](int index) {
        m_draft.supplierState = IndianStates::all().value(index);
        _refreshForm();
        _refreshSummary();
    });
    details->addWidget(m_state);
    // The tax ID has a group to itself so that its label and field disappear together when tax is
    // disabled.
    QVBoxLayout *taxId = FormFields::addGroup(details, &m_taxIdSection);
    m_taxId = FormFields::addLine(taxId, QStringLiteral("supplierTaxIdField"), QStringLiteral("Supplier GST / Tax ID"),
                                  QStringLiteral("Enter supplier GST or tax ID"));
}

void PurchaseBillScreen::_buildPaymentFields(QVBoxLayout *details)
{
    m_mode = FormFields::addPicker(details, QStringLiteral("paymentModeBox"), QStringLiteral("Payment Mode"),
                                   {{QStringLiteral("Cash"), QStringLiteral("cash")},
                                    {QStringLiteral("Bank / UPI"), QStringLiteral("bank")},
                                    {QStringLiteral("Credit"), QStringLiteral("credit")}});
    // The payment mode can be picked only for a new bill; _refreshForm explains this in the line
    // under the box when editing.
    m_mode->setEnabled(!isEditing());
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        const QString value = m_mode->itemData(index).toString();
        // An entry without data counts as cash, so m_paymentMode is never left empty by a pick.
        m_paymentMode = value.isEmpty() ? QStringLiteral("cash") : value;
        _refreshForm();
        _refreshSummary();
    });
    m_modeLine = FormFields::note({}, QStringLiteral("paymentModeLine"));
    details->addWidget(m_modeLine);
    m_itcSection = new QWidget;
    auto *itc = new QVBoxLayout(m_itcSection);
    itc->setContentsMargins(0, 4, 0, 4);
    m_itcSwitch = FormFields::addToggle(itc, QStringLiteral("itcSwitch"), QStringLiteral("Claim Input Tax Credit"));
    // The label under the switch is found by the switch's own name with "Line" added. Renaming the
    // switch without changing this lookup would give a null pointer, which the next lines use. The
    // label then gets its own name, so the old one no longer finds it.
    m_itcText = m_itcSection->findChild<QLabel *>(QStringLiteral("itcSwitchLine"));
    m_itcText->setObjectName(QStringLiteral("itcText"));
    m_itcText->show();
    connect(m_itcSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        // Stops the echo from _refreshForm, which sets the switch from the draft and so fires this
        // signal. Example: the draft goes from false to true, setChecked(true) emits
        // toggled(true), the values already match, and no second round of redraws starts.
        if (m_draft.claimInputTaxCredit == on)
            return;
        m_draft.claimInputTaxCredit = on;
        _refreshForm();
        _rebuildLines();
        _refreshSummary();
    });
    details->addWidget(m_itcSection);
}

// Adding items by search or scan, and the lines added.
void PurchaseBillScreen::_buildItemSections(QVBoxLayout *form)
{
    QVBoxLayout *adding = m_frame->addSection(QStringLiteral("Add Items"), form);
    m_itemSearch = new QLineEdit;
    m_itemSearch->setObjectName(QStringLiteral("itemSearchField"));
    QHBoxLayout *searchRow = FormFields::addRow(adding, QStringLiteral("Search Item"), m_itemSearch);
    m_itemSearch->setPlaceholderText(QStringLiteral("Search by item name, SKU, barcode, category"));
    // The stretch of 1 gives the search field all the width the scan button leaves.
    searchRow->addWidget(m_itemSearch, 1);
    QPushButton *scan =
        IconButton::glyphButton(AppGlyphs::grid, QStringLiteral("scanButton"), QStringLiteral("Scan Barcode / QR"), 40);
    AppStyle::mark(scan, AppStyle::OutlinedButton);
    connect(scan, &QPushButton::clicked, this, [this] { _scanAndAddItem(); });
    searchRow->addWidget(scan);
    m_itemList = suggestionList(QStringLiteral("itemSuggestions"));
    adding->addWidget(m_itemList);

    QVBoxLayout *lines = m_frame->addSection(QStringLiteral("Purchase Items"), form);
    // A separate layout for the line cards, because _rebuildLines empties it completely each time.
    m_lines = new QVBoxLayout;
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(10);
    lines->addLayout(m_lines);
}

// Redraws the section from scratch for one of three states. With tax disabled, the section is
// hidden and the form is shown at once. With a type chosen, or when editing, a banner names the
// type. Otherwise two tiles offer the choice and the form stays hidden until one is taken.
void PurchaseBillScreen::_refreshTypeSection()
{
    if (!m_typeSection)
        return;
    auto *layout = static_cast<QVBoxLayout *>(m_typeSection->layout());
    UiParts::clear(layout);
    m_typeSection->setVisible(m_draft.taxEnabled);
    // Without tax there is no type to choose, so the form must be shown here: the code at the end
    // that decides its visibility is not reached.
    if (!m_draft.taxEnabled) {
        m_chooseHint->hide();
        m_form->show();
        return;
    }
    layout->addWidget(new SectionHeader(QStringLiteral("Bill Type"), m_typeSection));
    const QString gstLine = QStringLiteral("Tax-aware purchase billing with ITC support.");
    const QString plainLine = QStringLiteral("Simple purchase bill without tax or ITC.");
    if (m_typeChosen || isEditing()) {
        QFrame *banner = UiParts::card(m_typeSection);
        banner->setObjectName(QStringLiteral("billTypeBanner"));
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        QLabel *title = UiParts::text(m_draft.gstBill ? QStringLiteral("GST Bill") : QStringLiteral("Non-GST Bill"), banner, 11, true);
        title->setObjectName(QStringLiteral("billTypeTitle"));
        texts->addWidget(title);
        texts->addWidget(UiParts::muted(m_draft.gstBill ? gstLine : plainLine, banner));
        row->addLayout(texts, 1);
        // Only a new bill can go back to the choice; an existing one shows its type without a
        // button.
        if (!isEditing()) {
            auto *change = new QPushButton(QStringLiteral("Change"), banner);
            change->setObjectName(QStringLiteral("changeTypeButton"));
            AppStyle::mark(change, AppStyle::OutlinedButton);
            connect(change, &QPushButton::clicked, this, [this] {
                // Returns to the unchosen state, with the draft set back to a GST bill that claims
                // credit. The flag must be cleared before _refreshTypeSection, which reads it to
                // draw the tiles and hide the form. Items already added stay in the draft and are
                // redrawn under the reset type.
                m_typeChosen = false;
                m_draft.gstBill = true;
                m_draft.claimInputTaxCredit = true;
                _refreshTypeSection();
                _refreshForm();
                _rebuildLines();
                _refreshSummary();
            });
            row->addWidget(change);
        }
        static_cast<QVBoxLayout *>(banner->layout())->addLayout(row);
        layout->addWidget(banner);
    } else {
        layout->addWidget(UiParts::muted(QStringLiteral("Choose bill type to continue."), m_typeSection));
        auto *choices = new QHBoxLayout;
        choices->addWidget(PurchaseUi::choiceTile(m_typeSection, QStringLiteral("gstBillChoice"), QStringLiteral("GST Bill"),
                                                  gstLine, [this] { _chooseBillType(true); }));
        choices->addWidget(PurchaseUi::choiceTile(m_typeSection, QStringLiteral("nonGstBillChoice"),
                                                  QStringLiteral("Non-GST Bill"), plainLine, [this] { _chooseBillType(false); }));
        layout->addLayout(choices);
    }
    // The exact opposite of the banner's condition above, so the form is visible whenever the
    // banner is. A new bill with no choice made shows the hint; an edited bill never does.
    const bool hidden = !m_typeChosen && !isEditing();
    m_chooseHint->setVisible(hidden);
    m_form->setVisible(!hidden);
}


// Explains the credit switch; the first condition that applies wins. The order matters: a GST bill
// whose tax cannot be split yet asks for the supplier state even when the credit is switched off.
QString PurchaseBillScreen::_itcLine() const
{
    if (!m_draft.isGstBill())
        return QStringLiteral("Disabled for non-GST purchase bills because no input tax credit is available.");
    if (!m_draft.canApplyGstSplit())
        return QStringLiteral("Select supplier state to split ITC between CGST/SGST or IGST.");
    if (!m_draft.claimInputTaxCredit)
        return QStringLiteral("Purchase tax will be treated as blocked or non-claimable tax.");
    return m_draft.isSameStatePurchase() ? QStringLiteral("Same state purchase: ITC will go to Input CGST + Input SGST.")
                                         : QStringLiteral("Different state purchase: ITC will go to Input IGST.");
}

// Copies the draft's state into the widgets that depend on it. The typed fields, such as name,
// phone and notes, are not written here, so a redraw cannot disturb what the user is entering.
void PurchaseBillScreen::_refreshForm()
{
    if (!m_form)
        return;
    m_linkedText->setVisible(m_linked.has_value());
    const bool required = m_draft.isGstBill();
    // The coloured star only marks the state as required on a GST bill; nothing in this method
    // enforces it.
    m_stateLabel->setText(required ? QStringLiteral("Supplier State <span style='color:%1'>*</span>").arg(AppColors::alarm.name())
                                   : QStringLiteral("Supplier State"));
    // The match is exact apart from surrounding spaces. An unknown or empty state gives -1, which
    // clears the selection and shows the placeholder, while the draft keeps its text.
    const int stateIndex = IndianStates::all().indexOf(m_draft.supplierState.trimmed());
    m_state->setCurrentIndex(stateIndex);
    m_taxIdSection->setVisible(m_draft.taxEnabled);
    m_modeLine->setText(isEditing() ? QStringLiteral("Payment mode cannot be changed while editing an existing purchase bill.")
                                    : _paymentModeDescription(m_paymentMode));
    // With tax enabled the section stays visible even for a non-GST bill. The switch is then
    // disabled, and the text from _itcLine says why.
    m_itcSection->setVisible(m_draft.taxEnabled);
    m_itcSwitch->setEnabled(m_draft.isGstBill());
    if (m_itcSwitch->isChecked() != m_draft.claimInputTaxCredit)
        m_itcSwitch->setChecked(m_draft.claimInputTaxCredit);
    m_itcText->setText(_itcLine());
}
