/*
 * Shows the business profile as one form, keeps its previews and pictures in step with the input,
 * and saves it. The profile is read first; the callback of that read fills the members and builds
 * the sections. m_fields then maps each key to its widget, while the state, the two asset modes
 * and the two pictures live in members beside it, so code that reads the form has to take in both.
 * save() checks the input, uploads new pictures, sends the changed values and hands the result to
 * _showSaved(), which makes it the new baseline.
 */
#include "BusinessProfileScreen.h"

#include "NumberingSeries.h"
#include "SignatureDrawScreen.h"
#include "models/IndianStates.h"
#include "screens/items/ItemImagePicker.h"
#include "services/core/AppSession.h"
#include "widgets/UiParts.h"
#include "widgets/FormFields.h"
#include "services/business/BusinessProfileAssetService.h"
#include "services/business/BusinessProfileService.h"
#include "services/items/CatalogueImageSyncService.h"
#include "services/store/StoreSettingsService.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "utils/ErrorText.h"
#include "theme/AppStyle.h"
#include "utils/Attempt.h"
#include "widgets/ActionRunner.h"
#include "widgets/EditorFrame.h"
#include "widgets/AppGlyphs.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/ToggleSwitch.h"

#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <functional>
#include <memory>

namespace {

// One row of the form's text inputs. The section builders compare section as text, so a row whose
// section matches none of their literals is not shown. The key finds both the stored value in the
// profile's JSON and the widget in m_fields. required adds the star to the label and no more;
// save() has its own list of values that must be filled.
struct TextField {
    const char *section;
    const char *key;
    const char *label;
    const char *hint;
    bool required;
    int lines;
};

// The identity, bank and note texts in the order of the form.
const TextField textFields[] = {
    {"Business Details", "business_name", "Business / Store Name", "Enter business name", true, 1},
    {"Business Details", "owner_name", "Owner Name", "Enter owner name", false, 1},
    {"Business Details", "phone", "Phone Number", "Enter phone number", true, 1},
    {"Business Details", "email", "Email", "Enter email address", true, 1},
    {"Business Details", "address", "Address", "Enter business address", true, 3},
    {"Business Details", "gst_number", "GST / Tax ID", "Required only for enabling tax system", false, 1},
    {"Bank Details", "bank_name", "Bank Name", "Enter bank name", false, 1},
    {"Bank Details", "account_holder_name", "Account Holder Name", "Enter account holder name", false, 1},
    {"Bank Details", "account_number", "Account Number", "Enter account number", false, 1},
    {"Bank Details", "ifsc_code", "IFSC Code", "Enter IFSC code", false, 1},
    {"Bank Details", "upi_id", "UPI ID", "Enter UPI ID", false, 1},
    {"Invoice Notes", "invoice_note", "Invoice Note", "Enter invoice note", false, 3},
    {"Terms & Notes", "terms_and_conditions", "Terms & Conditions", "Enter terms and conditions", false, 5},
    {"Terms & Notes", "footer_note", "Footer Note", "Enter footer note", false, 3},
};

// Tries both editor classes, because m_fields holds plain widget pointers. qobject_cast passes
// null through, so a key without a field reads as an empty text.
QString fieldText(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    return {};
}

// Leaves a null pointer or a widget of another class untouched. On a field that is already
// connected, a changed text emits textChanged and so refreshes the previews.
void setFieldText(QWidget *field, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->setText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->setPlainText(text);
}

// The field of `entry` holding its stored value: a line, or a text of more lines; a required
// field's label ends in "*".
QWidget *addTextField(QVBoxLayout *layout, const TextField &entry, const QJsonObject &values)
{
    const QString key = QLatin1String(entry.key);
    const QString label = QLatin1String(entry.label) + (entry.required ? QStringLiteral("*") : QString());
    QWidget *field = nullptr;
    if (entry.lines > 1) {
        field = FormFields::addText(layout, key, label, QLatin1String(entry.hint), entry.lines);
    } else {
        const QString help = key == QLatin1String("gst_number") ? QStringLiteral("GST / Tax ID is required to enable taxes.")
                                                               : QString();
        auto *line = FormFields::addLine(layout, key, label, QLatin1String(entry.hint), help);
        // The hints ask an on-screen keyboard for a fitting layout. They do not validate, so a
        // pasted account number can still contain letters.
        if (key == QLatin1String("phone"))
            line->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        else if (key == QLatin1String("email"))
            line->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        else if (key == QLatin1String("account_number"))
            line->setInputMethodHints(Qt::ImhDigitsOnly);
        field = line;
    }
    // A missing or non-string value becomes an empty text. The field is filled before _buildForm()
    // connects its signals, so this causes no preview refresh.
    setFieldText(field, values.value(key).toString());
    return field;
}

// The button comes back without a text; the caller sets it, or _refreshAssets() does so later
// according to the picture held.
QPushButton *outlinedButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    AppStyle::mark(button, AppStyle::OutlinedButton);
    button->setMinimumHeight(42);
    return button;
}

// Returns the value label inside the box rather than the box itself, because that label is what
// _refreshPreviews() writes to.
QLabel *previewBox(QVBoxLayout *into, const QString &caption, const QString &objectName)
{
    auto *box = new QFrame;
    AppStyle::mark(box, AppStyle::BusinessPreview);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(Text::label(caption, 12, QFont::Normal, AppColors::mutedText, box));
    auto *text = Text::label(QString(), 16, QFont::Bold, AppColors::darkText, box, objectName);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    into->addWidget(box);
    return text;
}

} // namespace

// Sets up the frame and starts the read. The fields do not exist until the read succeeds, so
// methods that can run earlier test m_intro, m_profile or m_signature.line first.
BusinessProfileScreen::BusinessProfileScreen(bool onboarding, QWidget *parent) : QWidget(parent), m_onboarding(onboarding)
{
    setObjectName(QStringLiteral("BusinessProfileScreen"));
    setFocusPolicy(Qt::ClickFocus);
    // In onboarding it is a step of its own with no way back; in "Settings" the settings frame
    // carries the title.
    m_frame = new EditorFrame(this, QStringLiteral("Business Settings"),
                              m_onboarding ? EditorFrame::Bar::WithoutBack : EditorFrame::Bar::Hidden);
    // The picture buttons are disabled while the frame is busy, so a change of that state has to
    // refresh them. This may come before the form exists, which _refreshAssets() checks for.
    m_frame->setBusyChanged([this](bool) { _refreshAssets(); });
    if (m_onboarding) {
        // The business exists already; its profile can be completed later from "Settings".
        auto *later = outlinedButton(QStringLiteral("continueLaterButton"), m_frame->failurePage());
        later->setText(QStringLiteral("Continue to workspace"));
        connect(later, &QPushButton::clicked, this, [] { AppSession::requestRestart(); });
        // The cast is unchecked, so it relies on the failure page being laid out by a QVBoxLayout.
        auto *failure = static_cast<QVBoxLayout *>(m_frame->failurePage()->layout());
        // Goes in ahead of the layout's last item: with three items the button takes index 2 and
        // the last one moves to 3.
        failure->insertWidget(failure->count() - 1, later, 0, Qt::AlignHCenter);
    }
    m_frame->load([] { return attempt(BusinessProfileService::getProfile()); }, [this](const Attempt<BusinessProfile> &read) {
        // A failed read leaves m_profile empty, and with that save() returns at once.
        if (!read)
            return m_frame->showFailure(QStringLiteral("Failed to load business profile: ")
                                        + ActionRunner::failureText(read.failure));
        // The members have to be set before _buildForm(), which reads them for the state picker,
        // the mode pickers and the pictures. m_profile also stays as the baseline that a save
        // compares with.
        m_profile = *read;
        m_state = read->state;
        m_signatureMode = read->signatureMode;
        m_stampMode = read->stampMode;
        m_signatureImage = read->signatureUrl;
        m_stampImage = read->stampUrl;
        _buildForm();
    });
}

bool BusinessProfileScreen::isLoading() const
{
    return m_frame->isLoading();
}

bool BusinessProfileScreen::isSaving() const
{
    return m_frame->isBusy();
}

// Names the widget around the layout, so the object name stands for the whole section and not for
// one of its fields.
QVBoxLayout *BusinessProfileScreen::_section(const QString &title, const QString &objectName)
{
    QVBoxLayout *layout = m_frame->addSection(title);
    layout->parentWidget()->setObjectName(objectName);
    return layout;
}

// Adds one series input and registers it in m_fields. A number field also goes into m_numberFields
// with its label, which save() uses to check the input and to name the field in its message.
QLineEdit *BusinessProfileScreen::_seriesField(QVBoxLayout *into, const QString &key, const QString &label,
                                               const QString &hint, const QString &value, bool number)
{
    QLineEdit *field = FormFields::addLine(into, key, label, hint);
    field->setText(value);
    if (number) {
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_numberFields.append({key, label});
    }
    // Connected after the value is set, because _refreshPreviews() writes to preview labels that
    // do not exist yet while the sections are being built.
    connect(field, &QLineEdit::textChanged, this, &BusinessProfileScreen::_refreshPreviews);
    m_fields.insert(key, field);
    return field;
}

// The order of the calls is the order of the sections on the page. Once m_intro is set, the guard
// in _refreshPreviews() lets calls through, although the three preview labels come later, so
// nothing may trigger a refresh until the sections are complete.
void BusinessProfileScreen::_buildForm()
{
    m_intro = Text::label(QString(), 14, QFont::Normal, AppColors::mutedText, nullptr, QStringLiteral("introLine"));
    m_intro->setWordWrap(true);
    m_frame->body()->addWidget(m_intro);
    _buildIdentitySection();
    _buildSeriesSection();
    _buildQuotationSection();
    _buildBankSection();
    _buildAssetSection();
    _buildNotesSections();
    m_frame->addSaveButton(m_onboarding ? QStringLiteral("Save & Continue") : QStringLiteral("Save Profile"),
                           m_onboarding ? AppGlyphs::forwardArrow : AppGlyphs::check, [this] { save(); });

    // These three texts decide the intro line but come from addTextField(), which connects
    // nothing. The series fields connect themselves in _seriesField(), and the state does so
    // through its picker.
    for (const QString &key : {QStringLiteral("business_name"), QStringLiteral("address"), QStringLiteral("gst_number")}) {
        QWidget *field = m_fields.value(key);
        if (auto *line = qobject_cast<QLineEdit *>(field))
            connect(line, &QLineEdit::textChanged, this, &BusinessProfileScreen::_refreshPreviews);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
            connect(plain, &QPlainTextEdit::textChanged, this, &BusinessProfileScreen::_refreshPreviews);
    }
    // First fill of the previews and asset parts, possible now that their labels and buttons
    // exist.
    _refreshPreviews();
    _refreshAssets();
    // Edits left unsaved are asked about before another business or section replaces the page.
    m_frame->guard([this] { return _formText(); });
    // Runs once the fields hold the loaded values, so the text the guard reads at this point is
    // that of an untouched form.
    m_frame->markClean();
}

// Flattens the form into one string for comparison, with parts such as "bank_name=ABC". A new
// input that is kept outside m_fields has to be added here, or changing it would go unnoticed.
QString BusinessProfileScreen::_formText() const
{
    QStringList parts;
    for (auto it = m_fields.constBegin(); it != m_fields.constEnd(); ++it)
        parts << it.key() + QLatin1Char('=') + UnsavedChanges::textOf(it.value());
    // Sorting makes the result independent of the order in which the map is walked. The members
    // are appended afterwards in a fixed order: if they were sorted too, modes "draw" and "none"
    // would give the same text as "none" and "draw".
    parts.sort();
    parts << m_state << m_signatureMode << m_signatureImage << m_stampMode << m_stampImage
          << QString::number(m_noteSwitch && m_noteSwitch->isChecked());
    // The ASCII unit separator keeps neighbouring parts apart. Without it, "ab" followed by "c"
    // would equal "a" followed by "bc".
    return parts.join(QChar(0x1F));
}

void BusinessProfileScreen::_buildIdentitySection()
{
    QVBoxLayout *layout = _section(QStringLiteral("Business Details"), QStringLiteral("businessDetailsSection"));
    const QJsonObject values = m_profile->toMap();
    for (const TextField &entry : textFields) {
        if (qstrcmp(entry.section, "Business Details") != 0)
            continue;
        const QString key = QLatin1String(entry.key);
        // The state is chosen from a list and has no row in textFields, so its picker is slipped
        // in just before the GST field. Renaming or moving that row moves or drops the picker.
        if (key == QLatin1String("gst_number")) {
            m_statePicker = FormFields::addStatePicker(layout, QStringLiteral("statePicker"), QStringLiteral("State"),
                                                           QStringLiteral("Select state"), m_state);
            // activated reports the user's choices and not changes made by code. The index is used
            // as a position in IndianStates::all(), so the picker must list the states in that
            // same order; a negative index clears the state.
            connect(m_statePicker, &QComboBox::activated, this, [this](int index) {
                m_state = index < 0 ? QString() : IndianStates::all().value(index);
                _refreshPreviews();
            });
        }
        m_fields.insert(key, addTextField(layout, entry, values));
    }
}

// The tax switch is read once, as the section is built. With taxes on there are two visible
// series, GST and non-GST; with taxes off the second one stands alone under plain labels, yet its
// keys still begin with "non_gst_".
void BusinessProfileScreen::_buildSeriesSection()
{
    const BusinessProfile &p = *m_profile;
    const bool taxOn = p.taxSystemEnabled;
    QVBoxLayout *layout = _section(QStringLiteral("Invoice Series Settings"), QStringLiteral("invoiceSeriesSection"));
    QWidget *card = layout->parentWidget();

    // The GST series is kept and normalised even while taxes are off; only its fields hide.
    auto *gst = new QWidget(card);
    gst->setObjectName(QStringLiteral("gstSeries"));
    auto *gstLayout = new QVBoxLayout(gst);
    gstLayout->setContentsMargins(0, 0, 0, 0);
    gstLayout->addWidget(Text::label(QStringLiteral("GST Invoice Series"), 14, QFont::DemiBold, AppColors::darkText, gst));
    _seriesField(gstLayout, QStringLiteral("gst_invoice_prefix"), QStringLiteral("GST Invoice Prefix"),
                 QStringLiteral("Example: INC or TAX"), p.gstInvoicePrefix, false);
    _seriesField(gstLayout, QStringLiteral("gst_invoice_financial_year"), QStringLiteral("GST Financial Year"),
                 QStringLiteral("Example: 26-27"), p.gstInvoiceFinancialYear, false);
    // The hints of the two number fields belong together: a start of 2214 goes with a current
    // number of 2213, the one before it.
    _seriesField(gstLayout, QStringLiteral("gst_invoice_start_number"), QStringLiteral("GST Starting Number"),
                 QStringLiteral("Example: 1 or 2214"), QString::number(p.gstInvoiceStartNumber), true);
    _seriesField(gstLayout, QStringLiteral("gst_invoice_current_number"), QStringLiteral("Current GST Invoice Number"),
                 QStringLiteral("Example: 0 or 2213"), QString::number(p.gstInvoiceCurrentNumber), true);
    m_gstPreview = previewBox(gstLayout, QStringLiteral("Next GST Invoice Preview"), QStringLiteral("gstPreview"));
    gstLayout->addWidget(UiParts::divider(gst));
    // Hiding keeps the fields in m_fields, where formProfile() reads them. The preview label must
    // exist as well, because _refreshPreviews() writes to it without a check.
    gst->setVisible(taxOn);
    layout->addWidget(gst);

    layout->addWidget(Text::label(taxOn ? QStringLiteral("Non-GST Invoice Series") : QStringLiteral("Invoice Series"), 14,
                                  QFont::DemiBold, AppColors::darkText, card));
    _seriesField(layout, QStringLiteral("non_gst_invoice_prefix"),
                 taxOn ? QStringLiteral("Non-GST Invoice Prefix") : QStringLiteral("Invoice Prefix"),
                 taxOn ? QStringLiteral("Example: BOS or SALE") : QStringLiteral("Example: INV or SALE"),
                 p.nonGstInvoicePrefix, false);
    _seriesField(layout, QStringLiteral("non_gst_invoice_financial_year"),
                 taxOn ? QStringLiteral("Non-GST Financial Year") : QStringLiteral("Financial Year"),
                 QStringLiteral("Example: 26-27"), p.nonGstInvoiceFinancialYear, false);
    _seriesField(layout, QStringLiteral("non_gst_invoice_start_number"),
                 taxOn ? QStringLiteral("Non-GST Starting Number") : QStringLiteral("Starting Number"),
                 QStringLiteral("Example: 1 or 501"), QString::number(p.nonGstInvoiceStartNumber), true);
    _seriesField(layout, QStringLiteral("non_gst_invoice_current_number"),
                 taxOn ? QStringLiteral("Current Non-GST Invoice Number") : QStringLiteral("Current Invoice Number"),
                 QStringLiteral("Example: 0 or 500"), QString::number(p.nonGstInvoiceCurrentNumber), true);
    m_nonGstPreview = previewBox(layout, taxOn ? QStringLiteral("Next Non-GST Invoice Preview") : QStringLiteral("Next Invoice Preview"),
                                 QStringLiteral("nonGstPreview"));
}

// Unlike the invoice series, this one has no financial year and its labels do not depend on the
// tax switch.
void BusinessProfileScreen::_buildQuotationSection()
{
    const BusinessProfile &p = *m_profile;
    QVBoxLayout *layout = _section(QStringLiteral("Quotation Number Settings"), QStringLiteral("quotationSection"));
    _seriesField(layout, QStringLiteral("quotation_prefix"), QStringLiteral("Quotation Prefix"), QStringLiteral("Example: QT"),
                 p.quotationPrefix, false);
    _seriesField(layout, QStringLiteral("quotation_start_number"), QStringLiteral("Starting Number"),
                 QStringLiteral("Example: 1 or 501"), QString::number(p.quotationStartNumber), true);
    _seriesField(layout, QStringLiteral("quotation_current_number"), QStringLiteral("Current Quotation Number"),
                 QStringLiteral("Example: 0 or 500"), QString::number(p.quotationCurrentNumber), true);
    m_quotationPreview = previewBox(layout, QStringLiteral("Next Quotation Preview"), QStringLiteral("quotationPreview"));
    layout->addWidget(FormFields::note(QStringLiteral("Example: if your previous quotation was QT-0500, then set Current "
                                                      "Quotation Number to 500. Next quotation will become QT-0501.")));
}

// These rows feed neither a preview nor the intro line, so they need no signal connection. None of
// them is required for a save.
void BusinessProfileScreen::_buildBankSection()
{
    QVBoxLayout *layout = _section(QStringLiteral("Bank Details"), QStringLiteral("bankSection"));
    const QJsonObject values = m_profile->toMap();
    for (const TextField &entry : textFields) {
        if (qstrcmp(entry.section, "Bank Details") == 0)
            m_fields.insert(QLatin1String(entry.key), addTextField(layout, entry, values));
    }
}

// Both parts are filled within this one call. _refreshAssets() tests the signature's line alone
// and then uses both parts, so the stamp must not be left out or built later.
void BusinessProfileScreen::_buildAssetSection()
{
    QVBoxLayout *layout = _section(QStringLiteral("Signature & Stamp"), QStringLiteral("assetSection"));
    m_signature = _addAssetPart(layout, true);
    layout->addWidget(UiParts::divider(layout->parentWidget()));
    m_stamp = _addAssetPart(layout, false);
}

// Builds the controls of one picture. The flag picks the words, the object names and, through
// _assetMode() and _assetImage(), the members behind them. Object names derive from the kind, as
// in "signatureModePicker" and "uploadSignatureButton".
BusinessProfileScreen::AssetPart BusinessProfileScreen::_addAssetPart(QVBoxLayout *layout, bool signature)
{
    QWidget *card = layout->parentWidget();
    const QString kind = signature ? QStringLiteral("Signature") : QStringLiteral("Stamp");
    const QString name = kind.toLower();
    AssetPart part;
    // Each pair holds the shown label and the stored mode. Drawing is offered for the signature
    // and not for the stamp.
    QList<QPair<QString, QString>> modes = {{QStringLiteral("None"), QStringLiteral("none")}};
    if (signature)
        modes.append({QStringLiteral("Draw Signature"), QStringLiteral("draw")});
    modes.append({QStringLiteral("Upload ") + kind, QStringLiteral("upload")});
    QComboBox *picker = FormFields::addPicker(layout, name + QStringLiteral("ModePicker"), kind + QStringLiteral(" Mode"), modes);
    picker->setCurrentIndex(picker->findData(_assetMode(signature))); // a value outside the list shows as none chosen
    // setCurrentIndex() above does not emit activated, so a stored mode that is missing from the
    // list stays in its member and is saved as it was unless the user picks another.
    connect(picker, &QComboBox::activated, this, [this, signature, picker](int index) {
        _assetMode(signature) = index < 0 ? QStringLiteral("none") : picker->itemData(index).toString();
        _refreshAssets();
    });
    part.line = FormFields::note(QString(), name + QStringLiteral("Line"));
    layout->addWidget(part.line);
    // The draw button is kept in a member of its own rather than in the returned part, since the
    // stamp has no counterpart.
    if (signature) {
        m_drawSignature = outlinedButton(QStringLiteral("drawSignatureButton"), card);
        connect(m_drawSignature, &QPushButton::clicked, this, [this] { _openSignatureDraw(); });
        layout->addWidget(m_drawSignature);
    }
    part.upload = outlinedButton(QStringLiteral("upload") + kind + QStringLiteral("Button"), card);
    connect(part.upload, &QPushButton::clicked, this, [this, signature] { _pickImage(signature); });
    layout->addWidget(part.upload);

    auto *box = new QFrame(card);
    box->setObjectName(name + QStringLiteral("Preview"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 4, 0, 4);
    boxLayout->addWidget(Text::label(QStringLiteral("Saved ") + kind + QStringLiteral(" Preview"), 13, QFont::DemiBold,
                                     AppColors::darkText, box));
    part.preview = new QLabel(box);
    part.preview->setObjectName(box->objectName() + QStringLiteral("Image"));
    // The height goes with the limit of 112 pixels in _placePicture(), which leaves 8 pixels
    // around a full-height picture. Change the two together.
    part.preview->setFixedHeight(120);
    part.preview->setAlignment(Qt::AlignCenter);
    AppStyle::mark(part.preview, AppStyle::BusinessImagePreview);
    boxLayout->addWidget(part.preview);
    part.remove = new QPushButton(QStringLiteral("Remove ") + kind, box);
    part.remove->setObjectName(QStringLiteral("remove") + kind + QStringLiteral("Button"));
    part.remove->setFlat(true);
    AppStyle::mark(part.remove, AppStyle::BusinessRemove);
    // Clears the address held by the form and nothing else: the mode stays, and the profile
    // changes when the form is next saved.
    connect(part.remove, &QPushButton::clicked, this, [this, signature] {
        _assetImage(signature).clear();
        _refreshAssets();
    });
    boxLayout->addWidget(part.remove, 0, Qt::AlignLeft);
    layout->addWidget(box);
    part.box = box;
    return part;
}

// Both sections are created before the loop because one pass over textFields serves them both. The
// switch is added first and so stands above the invoice note.
void BusinessProfileScreen::_buildNotesSections()
{
    const QJsonObject values = m_profile->toMap();
    QVBoxLayout *notesLayout = _section(QStringLiteral("Invoice Notes"), QStringLiteral("invoiceNotesSection"));
    m_noteSwitch = FormFields::addToggle(
        notesLayout, QStringLiteral("systemNoteSwitch"), QStringLiteral("Use system-generated invoice note"),
        QStringLiteral("If enabled, invoice can mention that physical signature or stamp is not required."));
    m_noteSwitch->setChecked(m_profile->useSystemGeneratedInvoiceNote);
    QVBoxLayout *termsLayout = _section(QStringLiteral("Terms & Notes"), QStringLiteral("termsSection"));
    for (const TextField &entry : textFields) {
        const bool inNotes = qstrcmp(entry.section, "Invoice Notes") == 0;
        if (!inNotes && qstrcmp(entry.section, "Terms & Notes") != 0)
            continue;
        // Past the check above, a row belongs to one of the two sections, so whatever is not an
        // invoice note goes under the terms.
        m_fields.insert(QLatin1String(entry.key), addTextField(inNotes ? notesLayout : termsLayout, entry, values));
    }
}

// Returns the text as typed, spaces included; callers that store or check it trim it themselves.
// An unknown key gives an empty text.
QString BusinessProfileScreen::_text(const QString &key) const
{
    return fieldText(m_fields.value(key));
}

// Recomputes the intro line and the three previews from the current input, on each change of a
// connected field or of the state. Nothing is stored here.
void BusinessProfileScreen::_refreshPreviews()
{
    if (!m_intro)
        return;
    // The result chooses the wording of the intro and nothing more. In onboarding the intro has
    // one fixed text, whatever the result.
    const bool ready = NumberingSeries::hasMinimumTaxDetails(_text(QStringLiteral("business_name")),
                                                             _text(QStringLiteral("address")), m_state,
                                                             _text(QStringLiteral("gst_number")));
    m_intro->setText(m_onboarding ? QStringLiteral("Complete your billing profile before you start using the business workspace.")
                     : ready      ? QStringLiteral("Manage business identity, invoice details, bank details, and "
                                                   "signature/stamp preferences.")
                                  : QStringLiteral("Complete required fields first to unlock tax system properly."));
    const QDate today = QDate::currentDate();
    const bool taxOn = m_profile && m_profile->taxSystemEnabled;
    // The fallback prefixes, TAX here and BOS or INV below, are repeated in formProfile().
    // Changing them in one place alone would make the preview differ from the prefix that gets
    // saved.
    m_gstPreview->setText(NumberingSeries::invoicePreview(
        _text(QStringLiteral("gst_invoice_prefix")), QStringLiteral("TAX"), _text(QStringLiteral("gst_invoice_financial_year")),
        _text(QStringLiteral("gst_invoice_start_number")), _text(QStringLiteral("gst_invoice_current_number")), today));
    m_nonGstPreview->setText(NumberingSeries::invoicePreview(
        _text(QStringLiteral("non_gst_invoice_prefix")), taxOn ? QStringLiteral("BOS") : QStringLiteral("INV"),
        _text(QStringLiteral("non_gst_invoice_financial_year")), _text(QStringLiteral("non_gst_invoice_start_number")),
        _text(QStringLiteral("non_gst_invoice_current_number")), today));
    m_quotationPreview->setText(NumberingSeries::quotationPreview(_text(QStringLiteral("quotation_prefix")),
                                                                  _text(QStringLiteral("quotation_start_number")),
                                                                  _text(QStringLiteral("quotation_current_number"))));
}

// Brings the asset section in line with the modes, the pictures and the busy state. It returns
// early while the form is not built, as the frame's busy callback may call it then.
void BusinessProfileScreen::_refreshAssets()
{
    if (!m_signature.line)
        return;
    m_drawSignature->setVisible(m_signatureMode == QLatin1String("draw"));
    m_drawSignature->setText(AppGlyphs::document + QStringLiteral("  ")
                             + (m_signatureImage.isEmpty() ? QStringLiteral("Draw Signature") : QStringLiteral("Redraw Signature")));
    // The pictures stay as they are while a save uploads them.
    m_drawSignature->setEnabled(!m_frame->isBusy());
    _refreshAsset(true);
    _refreshAsset(false);
}

// Sets up one part from its mode and address. The upload button follows the mode, whereas the
// preview box follows the address alone, so a held picture can still be seen and removed when the
// mode is "none".
void BusinessProfileScreen::_refreshAsset(bool signature)
{
    const AssetPart &part = signature ? m_signature : m_stamp;
    const QString kind = signature ? QStringLiteral("Signature") : QStringLiteral("Stamp");
    const QString name = kind.toLower();
    const QString &mode = _assetMode(signature);
    // A copy, not a reference, because the download callback below compares it with whatever the
    // form holds by then.
    const QString address = _assetImage(signature);
    part.line->setText(mode == QLatin1String("none") ? QStringLiteral("No ") + name + QStringLiteral(" will be used on invoice.")
                       : signature && mode == QLatin1String("draw")
                           ? QStringLiteral("You can draw and save a digital signature below.")
                           : QStringLiteral("You can upload a ") + name + QStringLiteral(" image from gallery."));
    part.upload->setVisible(mode == QLatin1String("upload"));
    part.upload->setText((address.isEmpty() ? QStringLiteral("Upload ") : QStringLiteral("Change ")) + kind);
    for (QPushButton *button : {part.upload, part.remove})
        button->setEnabled(!m_frame->isBusy());

    part.box->setVisible(!address.isEmpty());
    if (address.isEmpty())
        return;
    const QString fallback = kind + QStringLiteral(" preview not available");
    // An address that is not a web address is taken as a local path, as it is for a picture just
    // picked and not yet uploaded. An unreadable file gives a null pixmap and with it the fallback
    // text.
    if (!_isRemoteAssetUrl(address)) {
        _placePicture(part.preview, QPixmap(address), fallback);
        return;
    }
    // Replaces the earlier picture with the fallback text while the download runs, so the old one
    // is not mistaken for the new one.
    _placePicture(part.preview, QPixmap(), fallback);
    // Shown if the form still shows this picture once it has arrived.
    m_frame->runner()->load([address] { return CatalogueImageSyncService::downloadStoredImage(address); },
                            [this, signature, address, fallback](std::optional<QByteArray> bytes) {
                                // If the user removes or changes the picture during the download,
                                // the addresses differ and the late bytes are dropped.
                                if (_assetImage(signature) != address)
                                    return;
                                QPixmap pixmap;
                                // Without bytes, or with bytes that are no readable image, the
                                // pixmap stays null and the fallback text is shown.
                                if (bytes)
                                    pixmap.loadFromData(*bytes);
                                _placePicture((signature ? m_signature : m_stamp).preview, pixmap, fallback);
                            });
}

// A QLabel holds either a text or a pixmap, and setting one drops the other, so each branch sets
// the one to be shown last.
void BusinessProfileScreen::_placePicture(QLabel *image, const QPixmap &pixmap, const QString &fallback)
{
    if (pixmap.isNull()) {
        image->setPixmap({});
        image->setText(fallback);
        return;
    }
    image->setText({});
    // The lower bound of 240 helps when the label is still narrow, for instance before its first
    // layout. With a label 100 wide, a 600 by 150 picture is fitted into 240 by 112 and becomes
    // 240 by 60. Smaller pictures are enlarged to fit as well.
    image->setPixmap(pixmap.scaled(QSize(qMax(image->width(), 240), 112), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Tells stored web addresses from local files by asking for an http or https scheme and a host.
// "/tmp/sign.png" has no scheme and "C:/sign.png" parses with the scheme "c", so both count as
// local.
bool BusinessProfileScreen::_isRemoteAssetUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

// Keeps the chosen path in the form without uploading it; the upload waits for save(). Closing the
// picker without a choice leaves the present picture alone.
QCoro::Task<void> BusinessProfileScreen::_pickImage(bool signature)
{
    auto reading = m_frame->runner()->load([] { return ItemImagePicker::pickImage(); }, [this, signature](std::optional<QString> path) {
              if (!path)
                  return;
              (signature ? m_signatureImage : m_stampImage) = *path;
              _refreshAssets();
          });
    const std::optional<QString> failure = co_await reading;
    if (failure)
        MessageBar::show(this, QStringLiteral("Failed to select image: ") + *failure);
}

// The drawing screen hands back its result as a QVariant. Anything that is not a non-empty string
// leaves the earlier signature in place; otherwise the result is treated like a picked image and
// uploaded on save.
QCoro::Task<void> BusinessProfileScreen::_openSignatureDraw()
{
    auto reading = m_frame->runner()->load([] { return Navigator::push(new SignatureDrawScreen); }, [this](QVariant drawn) {
        if (!drawn.canConvert<QString>() || drawn.toString().isEmpty())
            return;
        m_signatureImage = drawn.toString();
        _refreshAssets();
    });
    co_await reading;
}

// Turns what the form holds into the address to store. The image is taken by value because a
// coroutine's reference parameter could outlive its argument across a suspension.
QCoro::Task<QString> BusinessProfileScreen::_persistedAssetUrl(QString image, bool signature)
{
    const QString trimmed = image.trimmed();
    // An empty text means no picture, and a web address is stored already, so an unchanged picture
    // is not uploaded again. Whatever else arrives here is taken as a local path.
    if (trimmed.isEmpty() || _isRemoteAssetUrl(trimmed))
        co_return trimmed;
    // Two awaits, not one inside a conditional expression (GCC 12 mishandles that).
    if (signature)
        co_return co_await BusinessProfileAssetService::uploadSignature(trimmed);
    co_return co_await BusinessProfileAssetService::uploadStamp(trimmed);
}

// Starts from the loaded profile, so values without a field, such as the tax switch, keep what was
// loaded. It uploads nothing: the picture addresses may still be local paths, which save()
// replaces before sending.
BusinessProfile BusinessProfileScreen::formProfile() const
{
    BusinessProfile p = m_profile.value_or(BusinessProfile());
    const QDate today = QDate::currentDate();
    auto text = [this](const char *key) { return _text(QLatin1String(key)).trimmed(); };
    p.businessName = text("business_name");
    p.ownerName = text("owner_name");
    p.phone = text("phone");
    p.email = text("email");
    p.address = text("address");
    p.state = m_state.trimmed();
    p.gstNumber = text("gst_number");
    p.bankName = text("bank_name");
    p.accountHolderName = text("account_holder_name");
    p.accountNumber = text("account_number");
    p.ifscCode = text("ifsc_code");
    p.upiId = text("upi_id");
    p.invoiceNote = text("invoice_note");
    p.termsAndConditions = text("terms_and_conditions");
    p.footerNote = text("footer_note");
    p.signatureMode = m_signatureMode;
    p.stampMode = m_stampMode;
    p.signatureUrl = m_signatureImage.trimmed();
    p.stampUrl = m_stampImage.trimmed();
    // The switch exists once the form is built; until then the loaded choice stands.
    if (m_noteSwitch)
        p.useSystemGeneratedInvoiceNote = m_noteSwitch->isChecked();

    // The plain invoice series has no fields: its loaded values are normalised and kept.
    p.invoiceStartNumber = NumberingSeries::startNumber(QString::number(p.invoiceStartNumber));
    // Comes after the start number, which currentNumber() takes as an argument. The three series
    // below keep the same order.
    p.invoiceCurrentNumber = NumberingSeries::currentNumber(QString::number(p.invoiceCurrentNumber), p.invoiceStartNumber);
    p.invoicePrefix = NumberingSeries::prefix(p.invoicePrefix, QStringLiteral("INV"));

    p.gstInvoiceStartNumber = NumberingSeries::startNumber(text("gst_invoice_start_number"));
    p.gstInvoiceCurrentNumber = NumberingSeries::currentNumber(text("gst_invoice_current_number"), p.gstInvoiceStartNumber);
    p.gstInvoicePrefix = NumberingSeries::prefix(text("gst_invoice_prefix"), QStringLiteral("TAX"));
    p.gstInvoiceFinancialYear = NumberingSeries::financialYear(text("gst_invoice_financial_year"), today);

    p.nonGstInvoiceStartNumber = NumberingSeries::startNumber(text("non_gst_invoice_start_number"));
    p.nonGstInvoiceCurrentNumber =
        NumberingSeries::currentNumber(text("non_gst_invoice_current_number"), p.nonGstInvoiceStartNumber);
    // The fallback depends on the tax switch in the same way as in _refreshPreviews(), so preview
    // and saved prefix agree.
    p.nonGstInvoicePrefix = NumberingSeries::prefix(text("non_gst_invoice_prefix"),
                                                    p.taxSystemEnabled ? QStringLiteral("BOS") : QStringLiteral("INV"));
    p.nonGstInvoiceFinancialYear = NumberingSeries::financialYear(text("non_gst_invoice_financial_year"), today);

    p.quotationStartNumber = NumberingSeries::startNumber(text("quotation_start_number"));
    p.quotationCurrentNumber = NumberingSeries::currentNumber(text("quotation_current_number"), p.quotationStartNumber);
    p.quotationPrefix = NumberingSeries::prefix(text("quotation_prefix"), QStringLiteral("QT"));
    return p;
}

// Checks the input first and shows one message for the first problem found, then runs the uploads
// and the save as one job. Nothing is uploaded or sent while a check fails.
QCoro::Task<void> BusinessProfileScreen::save()
{
    // A second save during a running job, or one before the profile has been read, is dropped
    // without a message.
    if (m_frame->runner()->isBusy() || !m_profile)
        co_return;
    // The state comes from its member, since it has no entry in m_fields. Texts are trimmed below,
    // so one made of spaces counts as missing.
    const QString required[] = {_text(QStringLiteral("business_name")), _text(QStringLiteral("phone")),
                                _text(QStringLiteral("email")), _text(QStringLiteral("address")), m_state};
    for (const QString &value : required) {
        if (value.trimmed().isEmpty()) {
            MessageBar::show(this, QStringLiteral("Please fill all required fields: Business Name, Phone, Email, Address, "
                                                  "and State."));
            co_return;
        }
    }
    // A series number that is not a whole number is said, never saved as something else.
    for (const auto &[key, label] : m_numberFields) {
        const QString typed = _text(key).trimmed();
        if (typed.isEmpty())
            continue; // the series' default
        // Numbering starts at 1, while a current number of 0 is allowed for a series without a
        // previous number. So "0" is refused in quotation_start_number and accepted in
        // quotation_current_number.
        const qint64 minimum = key.endsWith(QLatin1String("_start_number")) ? 1 : 0;
        const std::optional<qint64> value = NumberingSeries::readNumber(typed);
        if (!value || *value < minimum) {
            MessageBar::show(this, label + QStringLiteral(" must be a whole number of ") + QString::number(minimum)
                                       + QStringLiteral(" or more."));
            if (QWidget *field = m_fields.value(key))
                field->setFocus();
            co_return;
        }
    }
    // Copies taken now fix both sides of the comparison, so typing during the uploads changes
    // neither.
    const BusinessProfile loaded = *m_profile;
    // Shared because the job writes the uploaded addresses into this object and the callback
    // afterwards reads them from it.
    auto saved = std::make_shared<BusinessProfile>(formProfile());
    auto storefrontFailure = std::make_shared<std::optional<QString>>();
    auto acting = m_frame->runner()->run(
        [loaded, saved, storefrontFailure, signature = m_signatureImage, stamp = m_stampImage]() -> QCoro::Task<QString> {
            // The uploads come before the comparison. Otherwise a local path would count as the
            // changed value and be sent in place of the stored address. If an upload throws, the
            // lines after it do not run and the profile is not sent.
            saved->signatureUrl = co_await _persistedAssetUrl(signature, true);
            saved->stampUrl = co_await _persistedAssetUrl(stamp, false);
            // Only what the owner changed goes out: a counter raised by an invoice meanwhile, or the
            // tax switch turned on elsewhere, stays as the database has it.
            const QJsonObject changes = BusinessProfileService::changedFields(loaded, *saved);
            co_await BusinessProfileService::saveProfileChanges(changes, *saved);
            // The store's public page shows the business's identity from its own copy; the first
            // save prepares that copy. The profile stays saved whatever happens to it.
            auto copying = attempt(StoreSettingsService::syncBusinessProfileToSupabase());
            const Attempt<std::monostate> copied = co_await std::move(copying);
            // Kept apart from the job's own result, so _showSaved() still treats the profile as
            // saved and only words its message differently.
            if (!copied)
                *storefrontFailure = copied.failureText();
            co_return QString();
        },
        [this, loaded, saved, storefrontFailure] { _showSaved(loaded, *saved, *storefrontFailure); });
    co_await acting;
}

// Takes the saved profile over as the new baseline, which the next save compares with. The old one
// comes in as a parameter because m_profile is overwritten at once and the name check below still
// needs it.
void BusinessProfileScreen::_showSaved(const BusinessProfile &loaded, const BusinessProfile &profile,
                                       const std::optional<QString> &storefrontFailure)
{
    m_profile = profile;
    // The form now holds the stored addresses instead of local paths, so the next save does not
    // upload the same pictures again.
    m_signatureImage = profile.signatureUrl;
    m_stampImage = profile.stampUrl;
    const QJsonObject stored = profile.toMap();
    for (auto it = m_fields.constBegin(); it != m_fields.constEnd(); ++it) {
        // Picks the series fields by their keys, to show the normalised values that were saved,
        // such as the default for a number left empty. "gst_invoice_prefix" passes, "bank_name"
        // does not, and the check for "note" below takes "invoice_note" out again.
        if (it.key().contains(QLatin1String("invoice")) || it.key().startsWith(QLatin1String("quotation"))) {
            const QJsonValue value = stored.value(it.key());
            // Prefixes and financial years are strings in the JSON and go in as they are; the
            // other values are written as whole numbers, 2214 as "2214".
            if (!it.key().contains(QLatin1String("note")))
                setFieldText(it.value(), value.isString() ? value.toString() : QString::number(value.toInteger()));
        }
    }
    _refreshAssets();
    // Has to follow the write-back above, or the normalised values would look like unsaved edits.
    m_frame->markClean();
    // The database renamed the business with its profile; the sidebar and switcher read the
    // name from the context.
    if (const QString name = profile.businessName.trimmed(); name != loaded.businessName.trimmed() && !m_onboarding) {
        // Reached when the trimmed name really differs, so added spaces alone do not count as a
        // rename. Onboarding skips this step and asks for a restart at the end.
        TeamService::renameActiveBusiness(name);
        if (m_onRenamed)
            m_onRenamed();
    }
    if (storefrontFailure)
        m_frame->runner()->say(QStringLiteral("Business profile saved, but the online store still shows the old details: ")
                               + *storefrontFailure);
    else
        m_frame->runner()->say(QStringLiteral("Business profile saved successfully"));
    // Comes last, after the message, and also when the copy for the online store failed, since the
    // profile itself is saved by then.
    if (m_onboarding)
        AppSession::requestRestart();
}
