/*
 * Shows the team list and runs the actions on its members. The rows live in m_members; each time
 * it reports a change, _rebuild() throws the body away and builds it anew from the rows, the
 * loading state and the failure, so nothing may keep a pointer into the body. Menu choices go from
 * menuEntries() through _dispatch() to the method for that action. Editing, adding, removing and
 * deleting run through m_runner, and the list is read again afterwards rather than patched in
 * place.
 */
#include "TeamMembersScreen.h"

#include "AddTeamMemberScreen.h"
#include "models/Permissions.h"
#include "services/core/LiveQuery.h"
#include "services/team/TeamEvents.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/ErrorText.h"
#include "utils/TimeAgo.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// Shared by the counts and the cards, so a status has the same colour in both; amber also marks
// the status line of members with hidden sensitive data.
const QColor &green = AppColors::joined;
const QColor &amber = AppColors::invitePending;

struct StatusLook {
    QString label;
    QColor colour;
    QString status; // the avatar's ground: "active", "pending" or "revoked"
};

// Tested in order: active, then invited. Whatever is neither falls through to "Revoked", so a new
// kind of status would show as revoked until it gets a case here.
StatusLook lookOf(const TeamMember &member)
{
    if (member.isActive())
        return {QStringLiteral("Active"), green, QStringLiteral("active")};
    if (member.isInvited())
        return {QStringLiteral("Pending"), amber, QStringLiteral("pending")};
    return {QStringLiteral("Revoked"), AppColors::error, QStringLiteral("revoked")};
}

} // namespace

TeamMembersScreen::TeamMembersScreen(QWidget *parent)
    : QWidget(parent)
    , m_runner(new ActionRunner(this))
    , m_members(new LiveQuery<QList<TeamMember>>(&TeamService::getTeamMembers, {}, this))
{
    // Connected before the first reload() below, so that no change it reports is missed.
    connect(m_members, &LiveQueryBase::changed, this, &TeamMembersScreen::_rebuild);
    setObjectName(QStringLiteral("TeamMembersScreen"));
    Text::fillBackground(this, AppColors::background);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    // A removal is said once the list shows it; a failed read shows in the list itself.
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        co_await reload();
        co_return std::nullopt;
    });
    // The prefix is read when a failure is put into words, not now. That lets one function serve
    // both removal and deletion, each of which sets m_failurePrefix as it starts.
    m_runner->setFailureText([this](std::exception_ptr failure) { return m_failurePrefix + ErrorText::of(failure); });
    // Someone joined or left from their own device: the list shows it without a pull.
    connect(&TeamService::events(), &TeamEvents::teamChanged, this, [this](const QString &action) {
        // Other team events do not touch the list, and an event that comes while a read is running
        // starts no second one.
        if (!isLoading() && (action == QLatin1String("member_joined") || action == QLatin1String("member_left")))
            reload();
    });
    // Needs m_outer, which it adds the body to. Called before the read so the screen has content
    // from the start.
    _rebuild();
    reload();
}

// An active member gets edit and remove; an invited one who has not joined gets code, edit and
// remove; a revoked one gets delete only. The values also name the menu actions and are what
// _dispatch() compares, so they must stay the same in all three places.
QStringList TeamMembersScreen::menuEntries(const TeamMember &member)
{
    QStringList entries;
    if (member.isInvited() && !member.hasJoined)
        entries << QStringLiteral("code");
    if (!member.isRevoked())
        entries << QStringLiteral("edit") << QStringLiteral("remove");
    if (member.isRevoked())
        entries << QStringLiteral("delete");
    return entries;
}

QString TeamMembersScreen::timeAgo(const QString &time, const QDateTime &now)
{
    return TimeAgo::since(time, now);
}

bool TeamMembersScreen::isLoading() const
{
    return m_members->isLoading();
}

const QList<TeamMember> &TeamMembersScreen::members() const
{
    return m_members->rows();
}

// Not a coroutine itself: it hands on the task of m_members, so awaiting it waits for that read.
QCoro::Task<void> TeamMembersScreen::reload()
{
    return m_members->reload();
}

void TeamMembersScreen::_rebuild()
{
    // On the first call m_body is null and deleting it does nothing. Later, the delete takes all
    // children along, and Qt removes the widget from m_outer by itself.
    delete m_body;
    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // Built in every state, so the counts stay above the loading, failure and empty panels too.
    auto *statsHolder = new QWidget(m_body);
    auto *statsLayout = new QVBoxLayout(statsHolder);
    statsLayout->setContentsMargins(24, 20, 24, 8);
    statsLayout->addWidget(_statsRow(statsHolder));
    bodyLayout->addWidget(statsHolder);

    const std::optional<QString> failure =
        m_members->isFailed() ? std::optional(m_members->failure()) : std::nullopt;
    // The order of these cases matters. Loading wins over everything; a failure fills the space
    // only when there are no rows to show; an empty list counts as "No Team Members Yet" only once
    // a failure is ruled out. With rows at hand, a failure becomes a bar above them.
    if (isLoading()) {
        QWidget *loading = UiParts::loadingPanel(m_body);
        loading->setObjectName(QStringLiteral("teamLoading"));
        bodyLayout->addWidget(loading, 1);
    } else if (failure && members().isEmpty()) {
        QWidget *failed = UiParts::errorPanel(m_body, QStringLiteral("Failed to load team members: ") + *failure,
                                              [this] { reload(); });
        failed->setObjectName(QStringLiteral("teamLoadFailure"));
        bodyLayout->addWidget(failed, 1);
    } else if (members().isEmpty()) {
        QWidget *empty = UiParts::emptyPanel(m_body, QStringLiteral("No Team Members Yet"),
                                             QStringLiteral("Add team members to give them controlled access to your "
                                                            "business. You decide what they can see and do."));
        empty->setObjectName(QStringLiteral("teamEmpty"));
        bodyLayout->addWidget(empty, 1);
    } else {
        auto *page = new ScrollPage(
            {.background = AppColors::background, .margins = QMargins(24, 8, 24, 16), .spacing = 12, .maxColumnWidth = 900},
            m_body);
        page->setObjectName(QStringLiteral("memberList"));
        if (failure) {
            // What was loaded before stays; the failure is said once above it, with a retry.
            auto *bar = new QPushButton(QStringLiteral("Failed to refresh: ") + *failure + QStringLiteral(" — Retry"),
                                        page->column());
            bar->setObjectName(QStringLiteral("retryButton"));
            bar->setFlat(true);
            connect(bar, &QPushButton::clicked, this, [this] { reload(); });
            page->columnLayout()->addWidget(bar);
        }
        // The page's own column is the parent, so the cards are deleted with the body at the next
        // rebuild.
        for (const TeamMember &member : members())
            page->columnLayout()->addWidget(_memberCard(member, page->column()));
        // Takes up the spare height, so a few cards stay at the top instead of being spread out.
        page->columnLayout()->addStretch();
        bodyLayout->addWidget(page, 1);
    }

    // Asked at every rebuild, so a change of ownership shows only after the list next reports a
    // change.
    if (TeamService::isOwner()) {
        auto *bar = new QWidget(m_body);
        Text::fillBackground(bar, AppColors::surface);
        auto *barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(24, 12, 24, 12);
        auto *add = new GuardedAsyncButton(QStringLiteral("Add Team Member"), AppGlyphs::personPlus,
                                           [this]() -> QCoro::Task<void> { co_await openAddMember(); }, bar);
        add->setObjectName(QStringLiteral("addMemberButton"));
        add->setMinimumHeight(48);
        barLayout->addWidget(add);
        bodyLayout->addWidget(bar);
    }
    // The stretch gives the body all the height; it is the only widget in m_outer.
    m_outer->addWidget(m_body, 1);
}

QWidget *TeamMembersScreen::_statsRow(QWidget *parent)
{
    int active = 0;
    int pending = 0;
    for (const TeamMember &member : members()) {
        // A bool adds 0 or 1. Revoked members are in the total only: with 3 active, 2 pending and
        // 1 revoked, the tiles read 6, 3 and 2.
        active += member.isActive();
        pending += member.isInvited();
    }
    QFrame *card = UiParts::card(parent);
    card->setObjectName(QStringLiteral("teamStats"));
    // The card arrives with a layout of its own, and a widget can hold only one. It has to go
    // before the horizontal row can be installed.
    delete card->layout();
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    // Every tile takes the same stretch, so the three are equally wide with the thin rules between
    // them.
    auto tile = [card, row](const QString &label, int count, const QColor &colour, const QString &name) {
        auto *box = new QWidget(card);
        auto *layout = new QVBoxLayout(box);
        auto *number = Text::label(QString::number(count), 24, QFont::Bold, colour, box, name);
        number->setAlignment(Qt::AlignCenter);
        layout->addWidget(number);
        auto *caption = Text::label(label, 12, QFont::Normal, colour, box);
        caption->setAlignment(Qt::AlignCenter);
        layout->addWidget(caption);
        row->addWidget(box, 1);
    };
    auto rule = [card, row] {
        auto *line = new QFrame(card);
        line->setFrameShape(QFrame::VLine);
        AppStyle::mark(line, AppStyle::TeamRule);
        row->addWidget(line);
    };
    tile(QStringLiteral("Total"), int(members().size()), AppColors::darkText, QStringLiteral("totalCount"));
    rule();
    tile(QStringLiteral("Active"), active, green, QStringLiteral("activeCount"));
    rule();
    tile(QStringLiteral("Pending"), pending, amber, QStringLiteral("pendingCount"));
    return card;
}

QWidget *TeamMembersScreen::_memberCard(const TeamMember &member, QWidget *parent)
{
    const StatusLook look = lookOf(member);
    QFrame *card = UiParts::card(parent);
    // Members without an id all get the name "memberCard_0", so the name is unique only for
    // members that have one.
    card->setObjectName(QStringLiteral("memberCard_") + QString::number(member.id.value_or(0)));
    // Relies on UiParts::card() installing a QVBoxLayout. The cast is unchecked, so a different
    // layout there would compile and fail at run time.
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    auto *top = new QHBoxLayout;
    // The first letter in upper case, or "?" for an empty name, which keeps the circle from being
    // blank.
    auto *avatar = Text::label(member.memberName.isEmpty() ? QStringLiteral("?") : member.memberName.left(1).toUpper(), 18,
                               QFont::Bold, look.colour, card);
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    AppStyle::mark(avatar, AppStyle::TeamAvatar);
    AppStyle::setState(avatar, "status", look.status);
    top->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->addWidget(Text::elided(member.memberName, 15, QFont::DemiBold, AppColors::darkText, card, QStringLiteral("memberName")));
    texts->addWidget(Text::label(member.inviteEmail, 12, QFont::Normal, AppColors::mutedText, card));
    // Hidden data outweighs the status colour here: an active member with the flag reads "Active •
    // Sensitive Hidden" in amber, while the avatar stays green.
    const QString status = look.label + (member.hideSensitiveData ? QStringLiteral(" • Sensitive Hidden") : QString());
    texts->addWidget(Text::label(status, 12, QFont::DemiBold, member.hideSensitiveData ? amber : look.colour, card,
                                 QStringLiteral("statusLine")));
    top->addLayout(texts, 1);

    auto *menuButton = new QToolButton(card);
    menuButton->setObjectName(QStringLiteral("memberMenuButton"));
    menuButton->setText(QStringLiteral("\u22EE"));
    menuButton->setAutoRaise(true);
    auto *menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("memberMenu"));
    const QStringList entries = menuEntries(member);
    for (const QString &value : entries) {
        // "Delete" is the fallback, not a match. A new menu value needs its own text here and a
        // branch in _dispatch(), or it would be labelled "Delete" and do nothing.
        const QString text = value == QLatin1String("code")   ? QStringLiteral("Show Invite Code")
                             : value == QLatin1String("edit") ? QStringLiteral("Edit Permissions")
                             : value == QLatin1String("remove") ? QStringLiteral("Remove")
                                                                : QStringLiteral("Delete");
        QAction *action = menu->addAction(text);
        action->setObjectName(QStringLiteral("menu_") + value);
        // The member is captured by value, so the action keeps its own copy and does not depend on
        // the list's rows staying where they are.
        connect(action, &QAction::triggered, this, [this, value, member] { _dispatch(value, member); });
    }
    IconButton::attachMenu(menuButton, menu, QStringLiteral("Member actions"));
    top->addWidget(menuButton, 0, Qt::AlignTop);
    layout->addLayout(top);
    layout->addWidget(UiParts::divider(card));
    auto *summary = Text::label(Permissions::summary(member.permissions), 12, QFont::Normal, AppColors::darkText, card,
                                QStringLiteral("permissionSummary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);
    // Only active members show the join time; invited and revoked ones show when the record was
    // created. A missing join time is passed as an empty text, which leaves nothing after
    // "Joined".
    const QString age = member.isActive() ? QStringLiteral("\u21E5 Joined ") + timeAgo(member.joinedAt.value_or(QString()))
                                          : QStringLiteral("\u27A4 Invited ") + timeAgo(member.createdAt);
    layout->addWidget(Text::label(age, 12, QFont::Normal, AppColors::mutedText, card, QStringLiteral("ageLine")));
    return card;
}

// The tasks returned by the actions are dropped here. A QCoro task starts at once and runs on
// without being awaited. An unknown value does nothing.
void TeamMembersScreen::_dispatch(const QString &value, const TeamMember &member)
{
    if (value == QLatin1String("code"))
        showInviteCode(member);
    else if (value == QLatin1String("edit"))
        editMember(member);
    else if (value == QLatin1String("remove"))
        removeMember(member);
    else if (value == QLatin1String("delete"))
        deleteMember(member);
}

void TeamMembersScreen::showInviteCode(const TeamMember &member)
{
    // Checks both forms of "no code", the unset optional and the empty text, so the dialog never
    // opens without one.
    if (!member.inviteCode || member.inviteCode->isEmpty())
        return;
    // A copy, because the Copy button's handler uses it after this method has returned and the
    // caller's member may be gone.
    const QString code = *member.inviteCode;
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("inviteCodeDialog"));
    // open() below returns at once, so the dialog must live on the heap and delete itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Invite Code"));
    dialog->setMinimumWidth(400);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->addWidget(Text::label(QStringLiteral("Invite Code"), 18, QFont::Bold, AppColors::darkText, dialog));
    auto *text = Text::label(QStringLiteral("Share this code with ") + member.memberName + QStringLiteral(" to let them join your team."),
                             13, QFont::Normal, AppColors::darkText, dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *codeLabel = Text::label(code, 26, QFont::Bold, AppColors::darkText, dialog, QStringLiteral("inviteCodeText"));
    // font() gives a copy; the wider spacing takes effect only once it is set back on the label.
    QFont spaced = codeLabel->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    codeLabel->setFont(spaced);
    codeLabel->setAlignment(Qt::AlignCenter);
    // Lets the code be selected by hand as well as through the Copy button.
    codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppStyle::mark(codeLabel, AppStyle::TeamCode);
    layout->addWidget(codeLabel);
    auto *once = Text::label(QStringLiteral("One-time use code"), 12, QFont::Normal, AppColors::mutedText, dialog);
    once->setAlignment(Qt::AlignCenter);
    layout->addWidget(once);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *copy = new QPushButton(QStringLiteral("Copy"), dialog);
    copy->setObjectName(QStringLiteral("copyButton"));
    connect(copy, &QPushButton::clicked, dialog, [dialog, code] {
        QApplication::clipboard()->setText(code);
        // Shown on this screen, the dialog's parent, and the dialog stays open after copying.
        MessageBar::show(dialog->parentWidget(), QStringLiteral("Code copied to clipboard"));
    });
    buttons->addWidget(copy);
    auto *close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    dialog->open();
}

// Passing a member puts the editor in edit mode; openAddMember() passes none, which makes it an
// invitation.
QCoro::Task<void> TeamMembersScreen::editMember(TeamMember member)
{
    co_await _openAndReload(new AddTeamMemberScreen(member));
}

QCoro::Task<void> TeamMembersScreen::openAddMember()
{
    co_await _openAndReload(new AddTeamMemberScreen);
}

// Shared by adding and editing. The runner pushes the editor and hands its closing value to the
// second function.
QCoro::Task<void> TeamMembersScreen::_openAndReload(QWidget *editor)
{
    // An editor that saved answers true: the list reads again.
    auto reading = m_runner->load([editor] { return Navigator::push(editor); }, [this](QVariant saved) {
        // The back arrow closes the editor with nothing, and an empty QVariant reads as false, so
        // the list is then left as it is.
        if (saved.toBool())
            reload();
    });
    // Awaited as a named local, which keeps the lambdas above out of the co_await expression.
    co_await reading;
}

// Only fills in the texts and the service call; _askThenChange() does the work. The fields are
// given by position and five of the six are strings, so two swapped texts would still compile.
// "%1" becomes the member's name.
QCoro::Task<void> TeamMembersScreen::removeMember(TeamMember member)
{
    return _askThenChange(std::move(member),
                          {QStringLiteral("Failed to remove: "), QStringLiteral("Remove Team Member"),
                           QStringLiteral("Are you sure you want to remove %1? They will immediately lose access to your "
                                          "business data."),
                           QStringLiteral("Remove"), &TeamService::removeTeamMember, QStringLiteral("%1 removed from team")});
}

// Same path as removeMember() with the permanent service call. The menu offers it for revoked
// members only, but the method itself does not check that.
QCoro::Task<void> TeamMembersScreen::deleteMember(TeamMember member)
{
    return _askThenChange(std::move(member),
                          {QStringLiteral("Failed to delete: "), QStringLiteral("Delete Member Record"),
                           QStringLiteral("Delete %1 permanently? This will allow you to re-add them with the same email "
                                          "address."),
                           QStringLiteral("Delete"), &TeamService::deleteTeamMember, QStringLiteral("%1 deleted")});
}

// Member and change are taken by value because a coroutine outlives its caller's arguments: with
// references, the data could be gone once the user has answered the question.
QCoro::Task<void> TeamMembersScreen::_askThenChange(TeamMember member, MemberChange change)
{
    // Must come before the prefix is set. m_failurePrefix is shared, so a second call during a
    // running removal would otherwise change the words its failure is reported with.
    if (m_runner->isBusy())
        co_return;
    m_failurePrefix = change.failurePrefix;
    auto asking = m_runner->askThenRun(
        [this, member, change]() -> QCoro::Task<std::optional<qint64>> {
            // Started first: temporaries inside a co_await expression are mishandled by GCC 12.
            auto question = ConfirmDialog::ask(this, change.title, change.question.arg(member.memberName), change.button);
            const bool yes = co_await std::move(question);
            // member.id is itself optional, so a "no" and a member without an id both give
            // nullopt, and the change below always gets a real id.
            co_return yes ? member.id : std::nullopt;
        },
        [name = member.memberName, change](qint64 id) -> QCoro::Task<QString> {
            // If this throws, the done text is not reached and the failure is worded with
            // m_failurePrefix instead.
            co_await change.apply(id);
            co_return change.done.arg(name);
        });
    co_await asking;
}
