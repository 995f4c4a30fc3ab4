/*
 * Shows a form that adds a team member or changes an existing member's access, then sends it to
 * TeamService. Clicks on presets, permission tiles and the privacy switch change m_selected,
 * m_preset and m_hideSensitive, and _refresh() copies that state back into the widgets. save()
 * checks the form and runs the service call through the frame's runner. An update closes the page,
 * while an add that returns a code replaces the form with the invite code view. The selection
 * state must be filled before the sections are built, and m_inviteCode before its view is.
 */
#include "AddTeamMemberScreen.h"

#include "models/Permissions.h"
#include "widgets/Pressable.h"
#include "widgets/UiParts.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "utils/ErrorText.h"
#include "widgets/AppGlyphs.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/HeldChoice.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <memory>

namespace {

// A row that toggles its checkbox when clicked anywhere.
class ClickRow : public QFrame, public Pressable {
public:
    // Runs the same callback as a click but without the checks in mouseReleaseEvent(), so a lock
    // shown by disabling the row has to be enforced in the callback too, as togglePermission()
    // does.
    void press() override { m_onClick(); }
    explicit ClickRow(std::function<void()> onClick, QWidget *parent) : QFrame(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release rather than press, and only while the pointer is still inside the row, so
    // dragging off the row before letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
            m_onClick();
    }

private:
    // Callers capture loop values in here by copy, because the callback runs long after the loop
    // that built the row has ended.
    std::function<void()> m_onClick;
};

} // namespace

// A member puts its stored access into the form, and without one the form starts from the fields'
// defaults. The order matters: state first, then the frame that the sections are added to, then
// the sections, and _refresh() last.
AddTeamMemberScreen::AddTeamMemberScreen(std::optional<TeamMember> member, QWidget *parent)
    : QWidget(parent), m_member(std::move(member))
{
    setObjectName(QStringLiteral("AddTeamMemberScreen"));
    // Must come before the sections are built, since the check boxes and the privacy switch take
    // their first state from these fields. The preset is detected from the stored permissions, not
    // from the expanded list.
    if (m_member) {
        m_selected = Permissions::expanded(m_member->permissions);
        m_hideSensitive = m_member->hideSensitiveData;
        m_preset = Permissions::detectPreset(m_member->permissions);
    }
    m_frame = new EditorFrame(this, isEditMode() ? QStringLiteral("Edit Permissions") : QStringLiteral("Add Team Member"));
    // The frame's page, its every field in the forms' look.
    AppStyle::mark(this, AppStyle::FormPage);
    m_frame->runner()->setFailureText([](std::exception_ptr failure) { return QStringLiteral("Error: ") + ErrorText::of(failure); });
    auto *banner = Text::label(isEditMode() ? QStringLiteral("Update which screens this member can access and whether "
                                                             "sensitive data is visible.")
                                            : QStringLiteral("Add a team member to give them controlled access to your "
                                                             "business app."),
                               13, QFont::Normal, AppColors::darkText, nullptr, QStringLiteral("infoBanner"));
    banner->setWordWrap(true);
    AppStyle::mark(banner, AppStyle::TeamNote);
    m_frame->body()->addWidget(banner);
    _buildDetailsSection();
    _buildAccessSection();
    _buildPrivacySection();
    // The task returned by save() is dropped here. A QCoro task starts when called and runs on
    // without its handle, so nothing has to await it.
    m_frame->addSaveButton(isEditMode() ? QStringLiteral("Update Permissions") : QStringLiteral("Add Member & Generate Code"),
                           QString(), [this] { save(); });
    m_frame->showForm();
    // Fills in what the builders left blank: the preset marks, the privacy text and the locked
    // tiles.
    _refresh();
}

// Reads the same busy flag that save() tests, so the two can't disagree about whether a save is
// running.
bool AddTeamMemberScreen::isSaving() const
{
    return m_frame->isBusy();
}

// Adds a section with an empty frame title and draws its own heading of icon, title and divider
// instead. The returned layout sits directly on the card, so callers get the parent for their
// widgets from parentWidget().
QVBoxLayout *AddTeamMemberScreen::_section(const QString &icon, const QString &title)
{
    QVBoxLayout *layout = m_frame->addSection(QString());
    QWidget *card = layout->parentWidget();
    auto *row = new QHBoxLayout;
    row->addWidget(Text::label(icon, 16, QFont::Bold, AppColors::brand, card));
    row->addWidget(Text::label(title, 16, QFont::Bold, AppColors::darkText, card), 1);
    layout->addLayout(row);
    layout->addWidget(UiParts::divider(card));
    return layout;
}

void AddTeamMemberScreen::_buildDetailsSection()
{
    QVBoxLayout *layout = _section(AppGlyphs::person, QStringLiteral("Member Details"));
    auto field = [&](const QString &label, const QString &name, const QString &hint, const QString &value) {
        QLineEdit *edit = FormFields::addLine(layout, name, label, hint);
        edit->setText(value);
        // Name and email can be typed only when adding. In edit mode they just show whose access
        // is being changed, and the update call sends neither.
        edit->setEnabled(!isEditMode());
        return edit;
    };
    m_name = field(QStringLiteral("Full Name"), QStringLiteral("nameField"), QStringLiteral("Enter member's name"),
                   m_member ? m_member->memberName : QString());
    m_email = field(QStringLiteral("Email Address"), QStringLiteral("emailField"), QStringLiteral("member@example.com"),
                    m_member ? m_member->inviteEmail : QString());
    // Only a hint for input methods such as on-screen keyboards. The address itself is checked in
    // save().
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
}

// Builds one card per preset and one tile per permission, and records them in m_presetCards and
// m_tiles under the ids and keys that _refresh() later compares with the state.
void AddTeamMemberScreen::_buildAccessSection()
{
    QVBoxLayout *accessLayout = _section(AppGlyphs::lock, QStringLiteral("Access Controls"));
    QWidget *access = accessLayout->parentWidget();
    for (const Permissions::Preset &preset : Permissions::presets()) {
        auto *card = new ClickRow([this, id = preset.id] { applyPreset(id); }, access);
        card->setObjectName(QStringLiteral("preset_") + preset.id);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        auto *texts = new QVBoxLayout;
        texts->addWidget(Text::label(preset.title, 14, QFont::DemiBold, AppColors::darkText, card));
        auto *text = Text::label(preset.text, 12, QFont::Normal, AppColors::mutedText, card);
        text->setWordWrap(true);
        texts->addWidget(text);
        row->addLayout(texts, 1);
        // Left empty because _refresh() sets the symbol. It finds this label by its object name,
        // so the name must match there.
        auto *mark = Text::label(QString(), 18, QFont::Bold, AppColors::brand, card, QStringLiteral("presetMark"));
        row->addWidget(mark);
        accessLayout->addWidget(card);
        m_presetCards.insert(preset.id, card);
    }
    accessLayout->addWidget(UiParts::divider(access));
    for (const Permissions::Entry &entry : Permissions::table()) {
        // The wanted state is worked out at the click, not when the tile is built: a key that is
        // in m_selected by then is turned off, otherwise on.
        auto *tile = new ClickRow([this, key = entry.key] { togglePermission(key, !m_selected.contains(key)); }, access);
        tile->setObjectName(QStringLiteral("tile_") + entry.key);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(4, 6, 4, 6);
        auto *texts = new QVBoxLayout;
        texts->addWidget(Text::label(entry.label, 14, QFont::DemiBold, AppColors::darkText, tile));
        texts->addWidget(Text::label(entry.subtitle, 12, QFont::Normal, AppColors::mutedText, tile));
        row->addLayout(texts, 1);
        auto *box = new QCheckBox(tile);
        box->setObjectName(QStringLiteral("check_") + entry.key);
        box->setAccessibleName(entry.label);
        box->setAccessibleDescription(entry.subtitle);
        // A click on the box itself passes its new state, while a click elsewhere on the tile asks
        // for the opposite of the current one. Both end in togglePermission(), so the rules live
        // in one place.
        HeldChoice::hold(box, m_selected.contains(entry.key),
                         [this, key = entry.key](bool on) { togglePermission(key, on); });
        row->addWidget(box);
        accessLayout->addWidget(tile);
        // The map holds the box, not the tile. _refresh() reaches the tile through parentWidget(),
        // so the box must stay a direct child of it.
        m_tiles.insert(entry.key, box);
    }
}

void AddTeamMemberScreen::_buildPrivacySection()
{
    QVBoxLayout *privacyLayout = _section(AppGlyphs::eyeCrossed, QStringLiteral("Data Privacy"));
    QWidget *privacy = privacyLayout->parentWidget();
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(Text::label(QStringLiteral("Hide Sensitive Data"), 14, QFont::DemiBold, AppColors::darkText, privacy));
    m_hideText = Text::label(QString(), 12, QFont::Normal, AppColors::mutedText, privacy, QStringLiteral("hideText"));
    texts->addWidget(m_hideText);
    row->addLayout(texts, 1);
    m_hideSwitch = new ToggleSwitch(privacy);
    m_hideSwitch->setObjectName(QStringLiteral("hideSensitiveSwitch"));
    m_hideSwitch->setAccessibleName(QStringLiteral("Hide Sensitive Data"));
    // Set before the signal is connected, so the starting value doesn't run the handler while the
    // form is still being built.
    m_hideSwitch->setChecked(m_hideSensitive);
    connect(m_hideSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_hideSensitive = on;
        _refresh();
    });
    row->addWidget(m_hideSwitch);
    privacyLayout->addLayout(row);
}

// Copies the state into the widgets and never changes the selection, so it can be called after any
// change. Once the invite code view has emptied the maps and cleared m_hideText, it has nothing
// left to touch.
void AddTeamMemberScreen::_refresh()
{
    const bool full = m_selected.contains(Permissions::fullControl);
    for (auto it = m_tiles.constBegin(); it != m_tiles.constEnd(); ++it) {
        HeldChoice::show(it.value(), m_selected.contains(it.key()));
        // With full control selected, every tile except its own is disabled. That one stays
        // usable, since turning it off is how the others are unlocked by hand.
        const bool locked = full && it.key() != Permissions::fullControl;
        it.value()->parentWidget()->setEnabled(!locked);
    }
    for (auto it = m_presetCards.constBegin(); it != m_presetCards.constEnd(); ++it) {
        const bool chosen = m_preset == it.key();
        if (auto *card = dynamic_cast<Pressable *>(it.value()))
            card->setChosen(chosen);
        // The result of findChild() is used unchecked, so each card in the map needs a label named
        // presetMark.
        it.value()->findChild<QLabel *>(QStringLiteral("presetMark"))->setText(chosen ? AppGlyphs::check : QStringLiteral("\u25CB"));
        AppStyle::mark(it.value(), AppStyle::TeamPreset);
        AppStyle::setState(it.value(), "selected", chosen);
    }
    if (m_hideText)
        m_hideText->setText(m_hideSensitive ? QStringLiteral("Profit, cost, and other sensitive financial data will be hidden")
                                            : QStringLiteral("Member can see all financial details"));
}

// Every manual permission change goes through here, whether from a tile or its box. An accepted
// change also drops the chosen preset, so no card stays marked for a selection that was edited by
// hand.
void AddTeamMemberScreen::togglePermission(const QString &key, bool on)
{
    // Refuses a change to one of the eight keys while full control is held. The refresh sets the
    // box back to what m_selected says, because a click may already have flipped it. The full
    // control key itself passes.
    if (key != Permissions::fullControl && m_selected.contains(Permissions::fullControl) && Permissions::eightKeys().contains(key)) {
        _refresh(); // locked while full control is on
        return;
    }
    m_preset.reset();
    m_selected = Permissions::toggled(m_selected, key, on);
    _refresh();
}

// Remembers the preset and hands the current selection to withPreset() along with the id, so the
// new selection is derived from both. Unlike togglePermission(), it isn't held back by full
// control.
void AddTeamMemberScreen::applyPreset(const QString &presetId)
{
    m_preset = presetId;
    m_selected = Permissions::withPreset(m_selected, presetId);
    _refresh();
}

// Validates, then either updates the member or creates an invitation. Only the first problem found
// is shown, and nothing is sent until there is none.
QCoro::Task<void> AddTeamMemberScreen::save()
{
    // A second press during a running save ends here, so it can't send the request twice.
    if (m_frame->isBusy())
        co_return;
    const QString name = m_name->text().trimmed();
    // Lower-cased so that the same address typed in another case gives the same attempt data and
    // the same request.
    const QString email = m_email->text().trimmed().toLower();
    static const QRegularExpression emailShape(QStringLiteral("^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Email is checked only when adding; name and permissions are checked in both modes. Receiving
    // payments also needs a permission that shows invoices: receivePayment alone is refused, but
    // together with allUnpaid, assignedCollections or fullControl it passes.
    QString problem;
    if (name.isEmpty())
        problem = QStringLiteral("Please enter the member's name");
    else if (!isEditMode() && email.isEmpty())
        problem = QStringLiteral("Please enter the member's email address");
    else if (!isEditMode() && !emailShape.match(email).hasMatch())
        problem = QStringLiteral("Please enter a valid email address");
    else if (m_selected.isEmpty())
        problem = QStringLiteral("Please select at least one permission");
    else if (m_selected.contains(Permissions::receivePayment) && !m_selected.contains(Permissions::assignedCollections)
             && !m_selected.contains(Permissions::allUnpaid) && !m_selected.contains(Permissions::fullControl))
        problem = QStringLiteral("Select Assigned Collections or All Unpaid Invoices for payment access");
    if (!problem.isEmpty()) {
        MessageBar::show(this, problem);
        co_return;
    }
    // Copies taken at the press, so the request carries what was validated even if a tile or the
    // switch changes while it runs.
    const QStringList keys = m_selected;
    const bool hide = m_hideSensitive;
    if (isEditMode()) {
        auto acting = m_frame->runner()->run(
            [id = m_member->id.value_or(0), keys, hide]() -> QCoro::Task<QString> {
                co_await TeamService::updateTeamMember(id, keys, hide);
                co_return QString();
            },
            [this] {
                m_frame->runner()->say(QStringLiteral("Team member updated"));
                // Closes with true, as every path does that has changed or created a member.
                Navigator::pop(this, true);
            });
        co_await acting;
        co_return;
    }
    // Shared by the two closures below: the work fills it with the service's answer and the
    // follow-up reads the code from it.
    auto added = std::make_shared<TeamMember>();
    // Pressed again after an answer was lost, the unchanged form finds the invitation it made.
    const QString attemptId = m_attempt.idFor(QJsonObject{{QStringLiteral("name"), name},
                                                          {QStringLiteral("email"), email},
                                                          {QStringLiteral("permissions"), QJsonArray::fromStringList(keys)},
                                                          {QStringLiteral("hide_sensitive_data"), hide}});
    auto acting = m_frame->runner()->run(
        [name, email, keys, hide, added, attemptId]() -> QCoro::Task<QString> {
            *added = co_await TeamService::addTeamMember(name, email, keys, hide, attemptId);
            co_return QString();
        },
        [this, added] {
            // Treats a missing code and an empty one alike, so the invite code view is only built
            // with a code to show.
            if (!added->inviteCode || added->inviteCode->isEmpty()) {
                // The invitation exists but its code did not reach us. Saying so and returning to the
                // list (where "Show Invite Code" reads it) keeps a second press from inviting twice.
                m_frame->runner()->say(QStringLiteral("The invitation was created but no invite code came back. Use \"Show "
                                             "Invite Code\" in the team list."));
                Navigator::pop(this, true);
                return;
            }
            // Has to be set before the view is built, which dereferences it.
            m_inviteCode = added->inviteCode;
            _buildInviteCodeView();
        });
    co_await acting;
}

// Replaces the form inside the same frame. It needs m_inviteCode to hold a value and the form
// fields to exist still, so it can run only once per screen.
void AddTeamMemberScreen::_buildInviteCodeView()
{
    // Read before the form goes: its fields are children of the body deleted here.
    const QString memberName = m_name->text().trimmed();
    UiParts::clear(m_frame->body());
    // These pointers and map entries refer to widgets that were just removed, so they are reset to
    // keep _refresh() from following them.
    m_name = nullptr;
    m_email = nullptr;
    m_tiles.clear();
    m_presetCards.clear();
    m_hideText = nullptr;
    m_frame->setTitle(QStringLiteral("Invite Code Generated"));
    // Created without a parent. Adding it to the frame's body at the end gives it one, and with it
    // an owner.
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(14);
    auto *mark = Text::label(AppGlyphs::check, 44, QFont::Bold, AppColors::joined, inner);
    mark->setAlignment(Qt::AlignCenter);
    layout->addWidget(mark);
    auto *added = Text::label(QStringLiteral("Team Member Added!"), 22, QFont::Bold, AppColors::darkText, inner);
    added->setAlignment(Qt::AlignCenter);
    layout->addWidget(added);
    auto *share = Text::label(QStringLiteral("Share this one-time code with ") + memberName
                                  + QStringLiteral(" to let them join your team."),
                              14, QFont::Normal, AppColors::mutedText, inner);
    share->setAlignment(Qt::AlignCenter);
    share->setWordWrap(true);
    layout->addWidget(share);
    QFrame *card = UiParts::card(inner);
    // The cast is unchecked and relies on UiParts::card() giving the card a QVBoxLayout.
    auto *cardLayout = static_cast<QVBoxLayout *>(card->layout());
    auto *caption = Text::label(QStringLiteral("INVITE CODE"), 12, QFont::DemiBold, AppColors::mutedText, card);
    caption->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(caption);
    auto *code = Text::label(*m_inviteCode, 30, QFont::Bold, AppColors::darkText, card, QStringLiteral("inviteCodeText"));
    // The font is changed on a copy and set again, since editing the copy alone has no effect on
    // the label. The spacing is absolute, so each letter gets 4 extra pixels whatever the font
    // size.
    QFont spaced = code->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    code->setFont(spaced);
    code->setAlignment(Qt::AlignCenter);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardLayout->addWidget(code);
    auto *once = Text::label(QStringLiteral("This code can only be used once"), 12, QFont::Normal, AppColors::mutedText, card);
    once->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(once);
    layout->addWidget(card);
    auto *copy = new QPushButton(QStringLiteral("Copy Code"), inner);
    copy->setObjectName(QStringLiteral("copyCodeButton"));
    AppStyle::mark(copy, AppStyle::OutlinedButton);
    copy->setMinimumHeight(44);
    // Copies the stored code rather than the label's text, so the clipboard doesn't depend on how
    // the code is displayed.
    connect(copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(*m_inviteCode);
        MessageBar::show(this, QStringLiteral("Code copied to clipboard"));
    });
    layout->addWidget(copy);
    layout->addStretch();
    auto *done = new PrimaryButton(QStringLiteral("Done"), inner);
    done->setObjectName(QStringLiteral("doneButton"));
    // The member already exists at this point, so Done only closes the page and reports the
    // change.
    done->setOnPressed([this] { Navigator::pop(this, true); });
    layout->addWidget(done);
    m_frame->body()->addWidget(inner, 1);
}
