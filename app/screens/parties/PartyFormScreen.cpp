/*
 * Shows one form for both kinds of party and saves what was typed. The constructor picks the
 * kind's wording from the party variant, builds the fields inside an EditorFrame and fills them
 * from the party. A press on the save button runs _save(), which reads the fields through
 * _entries(), checks them with _refusal(), lays them over a base record and hands the write to the
 * frame's runner. The chosen state is the one entry kept in a member, m_state, instead of being
 * read from its widget.
 */
#include "PartyFormScreen.h"

#include "services/parties/PartyService.h"
#include "utils/ErrorText.h"
#include "widgets/ActionRunner.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"
#include "widgets/UnsavedChanges.h"

#include <QLabel>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// What the two kinds' forms show and do differently, beyond their noun.
struct PartyFormScreen::Wording {
    // Also becomes the widget's own object name in the constructor, so changing it cuts the link
    // to the style.
    QString objectName; // the page's style names it
    QString addSubtitle, editSubtitle;
    QString phoneLabel, emailHint, addressHint, stateHint, gstLabel, gstHint;
    bool gstBeforeAddress = false;
    bool creditDueDays = false;    // the extra field: credit due days, else notes
    QString addIcon;               // the save button's glyph while adding (editing: a check)
    bool announceSave = false;     // "<Noun> added successfully" / "... updated successfully"
    bool wholeFailureText = false; // a failure's whole text rather than its display text
};

namespace {

// The entries over the shown party when editing (its id, creation time and archived flag stay),
// else over a new one.
Customer withEntries(const Customer &shown, bool editing, const PartyFormScreen::Entries &e)
{
    // A new party starts from a blank record even if the given one carries values: what the form
    // has no field for, such as an id, is not taken over.
    const Customer base = editing ? shown : Customer();
    return base.copyWith({.name = e.name, .phone = e.phone, .email = e.email, .address = e.address,
                          .state = e.state, .gstNumber = e.gstNumber, .creditDueDays = e.creditDueDays});
}

// Credit due days are not passed on for a supplier, just as the overload above leaves out the
// notes. The form has no field for the missing one, so _entries() leaves it unset.
Supplier withEntries(const Supplier &shown, bool editing, const PartyFormScreen::Entries &e)
{
    const Supplier base = editing ? shown : Supplier();
    return base.copyWith({.name = e.name, .phone = e.phone, .email = e.email, .address = e.address,
                          .state = e.state, .gstNumber = e.gstNumber, .notes = e.notes});
}

// Each call is made before its await: a value passed inside a co_await expression is not
// reliably kept alive by our compiler.
template <typename Record>
QCoro::Task<QString> write(Record record, bool editing, QString attemptId)
{
    if (editing) {
        QCoro::Task<void> updating = PartyService::update(record);
        co_await std::move(updating);
    } else {
        QCoro::Task<qint64> adding = PartyService::add(record, attemptId);
        co_await std::move(adding);
    }
    // Reached only when the awaited call did not throw, so there is no text to hand back.
    co_return QString();
}

// Picks the write for the kind held in the variant and returns its task as it is. This function is
// no coroutine itself; `write` takes the record by value, so the task does not depend on the local
// `party` after the return.
QCoro::Task<QString> writeParty(Party party, bool editing, QString attemptId)
{
    if (const Customer *customer = std::get_if<Customer>(&party))
        return write(*customer, editing, attemptId);
    return write(std::get<Supplier>(party), editing, attemptId);
}

} // namespace

const PartyFormScreen::Wording &PartyFormScreen::wordingFor(const Party &party)
{
    // Both wordings are static because m_wording is a reference into them and has to stay valid
    // for as long as any form exists. They are built on the first call and shared by all forms.
    static const Wording customer{
        .objectName = QStringLiteral("AddCustomerScreen"),
        .addSubtitle = QStringLiteral("Save customer information for faster billing and better tracking."),
        .editSubtitle = QStringLiteral("Update customer details and keep records organized."),
        .phoneLabel = QStringLiteral("Phone Number"),
        .emailHint = QStringLiteral("Enter email"),
        .addressHint = QStringLiteral("Enter address"),
        .stateHint = QStringLiteral("Select state"),
        .gstLabel = QStringLiteral("GST / Tax Number"),
        .gstHint = QStringLiteral("Enter GST or tax number"),
        .gstBeforeAddress = false,
        .creditDueDays = true,
        .addIcon = AppGlyphs::personPlus,
        .announceSave = true,
        .wholeFailureText = false,
    };
    static const Wording supplier{
        .objectName = QStringLiteral("AddSupplierScreen"),
        .addSubtitle = QStringLiteral("Manage your suppliers for purchase tracking."),
        .editSubtitle = QStringLiteral("Manage your suppliers for purchase tracking."),
        .phoneLabel = QStringLiteral("Phone"),
        .emailHint = QStringLiteral("Enter email address"),
        .addressHint = QStringLiteral("Enter supplier address"),
        .stateHint = QStringLiteral("Select supplier state"),
        .gstLabel = QStringLiteral("GST / Tax ID"),
        .gstHint = QStringLiteral("Enter GST or tax ID"),
        .gstBeforeAddress = true,
        .creditDueDays = false,
        .addIcon = AppGlyphs::check,
        .announceSave = false,
        .wholeFailureText = true,
    };
    return Parties::isCustomer(party) ? customer : supplier;
}

// The initialisers read m_party, not `party`, which has been moved from by then. This relies on
// m_party being declared before m_wording, m_noun and m_state in the class, since members are
// initialised in the order of their declaration.
PartyFormScreen::PartyFormScreen(Party party, bool editing, QWidget *parent)
    : QWidget(parent), m_party(std::move(party)), m_wording(wordingFor(m_party)),
      m_noun(Parties::kindOf(m_party).title()), m_editing(editing), m_state(Parties::shared(m_party).state)
{
    setObjectName(m_wording.objectName);
    const QString title = (editing ? QStringLiteral("Edit ") : QStringLiteral("Add ")) + m_noun;
    m_frame = new EditorFrame(this, title);
    if (m_wording.wholeFailureText)
        m_frame->runner()->setFailureText(&ErrorText::of);
    _buildIntro(title);
    _buildDetailsSection();
    m_frame->addSaveButton((editing ? QStringLiteral("Update ") : QStringLiteral("Save ")) + m_noun,
                           editing ? AppGlyphs::check : m_wording.addIcon,
                           [this] { ActionRunner::start(this, [this] { return _save(); }); });
    // The back arrow and the window's close button ask before a typed form is thrown away.
    m_frame->guard([this] {
        using UnsavedChanges::textOf;
        // The separator keeps neighbouring fields apart: name "ab" with an empty phone and name
        // "a" with phone "b" would otherwise join to the same text. One of the last two pointers
        // is null, depending on the kind. A new field has to be added to this list, or a change in
        // it goes unnoticed.
        return QStringList{textOf(m_name), textOf(m_phone), textOf(m_email), textOf(m_gst), textOf(m_address),
                           m_state, textOf(m_creditDays), textOf(m_notes)}
            .join(QChar(0x1F));
    });
    // Comes after the fields were filled, so that the party's stored values count as the starting
    // state and not as something the user typed.
    m_frame->markClean();
    m_frame->showForm();
}

void PartyFormScreen::_buildIntro(const QString &title)
{
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("formHeading"));
    AppStyle::mark(heading, AppStyle::PartyFormHeading);
    auto *line = new QLabel(m_editing ? m_wording.editSubtitle : m_wording.addSubtitle);
    line->setObjectName(QStringLiteral("formSubtitle"));
    line->setWordWrap(true);
    AppStyle::mark(line, AppStyle::Muted);
    auto *intro = new QVBoxLayout;
    intro->setSpacing(4);
    intro->addWidget(heading);
    intro->addWidget(line);
    m_frame->body()->addLayout(intro);
}

void PartyFormScreen::_buildDetailsSection()
{
    // A reference into m_party, not a copy; the fields below are filled from it while m_party
    // stays unchanged.
    const PartyRecord &shown = Parties::shared(m_party);
    const QString noun = Parties::kindOf(m_party).noun;
    QVBoxLayout *fields = m_frame->addSection(m_noun + QStringLiteral(" Details"));
    m_name = FormFields::addLine(fields, QStringLiteral("nameField"), m_noun + QStringLiteral(" Name *"),
                                 QStringLiteral("Enter ") + noun + QStringLiteral(" name"));
    m_phone = FormFields::addLine(fields, QStringLiteral("phoneField"), m_wording.phoneLabel,
                                  QStringLiteral("Enter phone number"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = FormFields::addLine(fields, QStringLiteral("emailField"), QStringLiteral("Email"), m_wording.emailHint);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // The tax field sits before the address for one kind and after the state for the other. Fields
    // appear in the order they are added, so exactly one of the two conditions around the address
    // and state calls this.
    auto addGst = [&] {
        m_gst = FormFields::addLine(fields, QStringLiteral("gstField"), m_wording.gstLabel, m_wording.gstHint);
    };
    if (m_wording.gstBeforeAddress)
        addGst();
    m_address = FormFields::addText(fields, QStringLiteral("addressField"), QStringLiteral("Address"),
                                    m_wording.addressHint);
    m_statePicker = FormFields::addStatePicker(fields, QStringLiteral("statePicker"), QStringLiteral("State"),
                                               m_wording.stateHint, shown.state);
    if (!m_wording.gstBeforeAddress)
        addGst();
    // Only one of m_creditDays and m_notes is created; the other keeps its null from the class,
    // which _entries() and _save() test before they read it.
    if (const Customer *customer = std::get_if<Customer>(&m_party)) {
        m_creditDays = FormFields::addLine(fields, QStringLiteral("creditDaysField"), QStringLiteral("Credit Due Days"),
                                           QStringLiteral("Optional, e.g. 14"),
                                           QStringLiteral("Used to auto-select due date on credit invoices."));
        NumberField::attach(m_creditDays, QStringLiteral("Credit Due Days"), TypedNumber::Kind::Whole);
        // Unset days show as an empty field, not as 0, since 0 is a value _refusal() turns down.
        m_creditDays->setText(customer->creditDueDays ? QString::number(*customer->creditDueDays) : QString());
    } else {
        m_notes = FormFields::addText(fields, QStringLiteral("notesField"), QStringLiteral("Notes"),
                                      QStringLiteral("Extra info"));
        m_notes->setPlainText(std::get<Supplier>(m_party).notes);
    }

    m_name->setText(shown.name);
    m_phone->setText(shown.phone);
    m_email->setText(shown.email);
    m_address->setPlainText(shown.address);
    m_gst->setText(shown.gstNumber);
    // `activated` reports a choice made by the user and not one set by code, so m_state holds the
    // stored state until someone picks another. An index below 0 clears it, and _refusal() then
    // asks for a state.
    connect(m_statePicker, &QComboBox::activated, this,
            [this](int index) { m_state = index < 0 ? QString() : m_statePicker->itemText(index); });
}

PartyFormScreen::Entries PartyFormScreen::_entries() const
{
    Entries entries;
    entries.name = m_name->text().trimmed();
    entries.phone = m_phone->text().trimmed();
    entries.email = m_email->text().trimmed();
    entries.address = m_address->toPlainText().trimmed();
    entries.state = m_state.trimmed();
    entries.gstNumber = m_gst->text().trimmed();
    if (m_notes)
        entries.notes = m_notes->toPlainText().trimmed();
    // Days that cannot be read or exceed the limit are left unset here, the same as an empty
    // field: "14" gives 14, while "100001" gives nothing. _refusal() needs the typed text as well
    // to tell these cases apart. The limit also keeps the value well inside the range of an int.
    if (m_creditDays) {
        const std::optional<double> days = TypedNumber::parse(m_creditDays->text().trimmed(), TypedNumber::Kind::Whole);
        if (days && *days <= 100000)
            entries.creditDueDays = int(*days);
    }
    return entries;
}

// Returns the text for the first rule that is broken, in the order name, state, days, or an empty
// string when the entries may be saved. The entries are expected trimmed, so a name of blanks
// counts as missing.
QString PartyFormScreen::_refusal(const Entries &entries, const QString &daysText) const
{
    if (entries.name.isEmpty())
        return m_noun + QStringLiteral(" name is required");
    if (entries.state.isEmpty())
        return m_noun + QStringLiteral(" state is required");
    // Text was typed but gave no value. If TypedNumber has an objection of its own, that is shown;
    // otherwise the number was readable and only the limit in _entries() stopped it, as with
    // "100001".
    if (!daysText.isEmpty() && !entries.creditDueDays) {
        if (const QString refusal = TypedNumber::refusal(daysText, QStringLiteral("Credit Due Days"), TypedNumber::Kind::Whole);
            !refusal.isEmpty())
            return refusal;
        return QStringLiteral("Credit Due Days must be 100,000 or less.");
    }
    // Zero is a readable whole number below the limit, so "0" comes through _entries() as a value
    // and is refused only here.
    if (entries.creditDueDays && *entries.creditDueDays <= 0)
        return QStringLiteral("Credit due days must be greater than 0");
    return {};
}

QCoro::Task<void> PartyFormScreen::_save()
{
    // A second press while a save is running ends here and does not start another write.
    if (m_frame->isBusy())
        co_return;
    const Entries entries = _entries();
    if (const QString refusal = _refusal(entries, m_creditDays ? m_creditDays->text().trimmed() : QString());
        !refusal.isEmpty()) {
        MessageBar::show(this, refusal);
        co_return;
    }
    const bool editing = m_editing;
    // The variant's current type chooses the matching withEntries(), so the record is of the same
    // kind as the party shown. m_party itself is not changed, and a save tried again starts from
    // the same base.
    const Party record = std::visit([&](const auto &shown) -> Party { return withEntries(shown, editing, entries); },
                                    m_party);
    const QString done = !m_wording.announceSave ? QString()
                         : editing              ? m_noun + QStringLiteral(" updated successfully")
                                                : m_noun + QStringLiteral(" added successfully");
    // A new party whose answer was lost, saved again unchanged, finds the one it stored.
    const QString attemptId =
        editing ? QString() : m_attempt.idFor(std::visit([](const auto &party) { return party.toMap(); }, record));
    // The action captures copies, so what is written does not change if the fields do while it
    // runs. The second function is the one that closes the form, so a failed save leaves the typed
    // values on screen.
    QCoro::Task<bool> saving = m_frame->runner()->run([record, editing, attemptId] {
                                                          return writeParty(record, editing, attemptId);
                                                      },
                                             [this, done] {
                                                 // Marked clean before the pop, so that the guard
                                                 // finds no unsaved text in a form that has just been
                                                 // stored. The `true` tells the screen below that
                                                 // something was saved.
                                                 m_frame->markClean();
                                                 if (!done.isEmpty())
                                                     MessageBar::show(this, done);
                                                 Navigator::pop(this, true);
                                             });
    co_await std::move(saving);
}

void PartyFormScreen::mousePressEvent(QMouseEvent *event)
{
    // Focus is cleared only when the focused widget lies inside this form; focus held elsewhere in
    // the application is left alone.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}
