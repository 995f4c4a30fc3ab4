/*
 * Takes an invite code from the user, has TeamService claim it and, on success, restarts the
 * session so the joined business is picked up. The code field and the button both lead to
 * _joinTeam(), which runs the claim through m_runner. A refusal comes back as an ordinary answer
 * with a "reason" that refusalText() turns into words, while a thrown failure goes through the
 * text function set in the constructor.
 */
#include "JoinTeamScreen.h"

#include "widgets/StartStep.h"
#include "services/core/AppSession.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/ErrorText.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"

#include <QHash>
#include <QLineEdit>
#include <memory>
#include <QVBoxLayout>

JoinTeamScreen::JoinTeamScreen(QWidget *parent) : QWidget(parent), m_runner(new ActionRunner(this))
{
    setObjectName(QStringLiteral("JoinTeamScreen"));
    setFocusPolicy(Qt::ClickFocus);
    QVBoxLayout *layout = StartStep::column(this, QStringLiteral("Join Business"), 10);
    QWidget *column = layout->parentWidget();

    auto *icon = Text::label(AppGlyphs::group, 32, QFont::Normal, AppColors::brand, column);
    icon->setFixedSize(72, 72);
    icon->setAlignment(Qt::AlignCenter);
    AppStyle::mark(icon, AppStyle::TeamGlyphRound);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    StartStep::addIntro(layout, QStringLiteral("Enter Invite Code"), 24,
                        QStringLiteral("Ask the business owner for the invite code to join their business and access the "
                                       "workspace assigned to you."),
                        14, Qt::AlignCenter);
    layout->addSpacing(12);

    // The function given here is the same claim the button starts, so _joinTeam() has to cope with
    // being called from two places.
    m_code = StartStep::addFieldCard(layout, QString(), QStringLiteral("inviteCodeField"), QStringLiteral("ZEN-XXXXXX"),
                                     QStringLiteral("Code is case-insensitive"), [this] { _joinTeam(); });
    m_code->setAccessibleName(QStringLiteral("Invite Code"));
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setMinimumHeight(56);
    // Only a hint to on-screen keyboards: it changes no typed text, so the code is sent in
    // whatever case it was entered.
    m_code->setInputMethodHints(Qt::ImhPreferUppercase);
    QFont large = m_code->font();
    large.setPixelSize(22);
    large.setWeight(QFont::DemiBold);
    large.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    m_code->setFont(large);
    layout->addSpacing(12);
    StartStep::addButton(layout, m_runner, QStringLiteral("Join Business"), QStringLiteral("joinButton"),
                         [this] { _joinTeam(); });
    layout->addStretch();

    // Added after the stretch, which keeps this note at the bottom edge however tall the window
    // is.
    auto *info = Text::label(QStringLiteral("After joining, this business will appear in your switcher and you can "
                                            "move between businesses without logging out."),
                             13, QFont::Normal, AppColors::darkText, column, QStringLiteral("joinInfo"));
    info->setWordWrap(true);
    AppStyle::mark(info, AppStyle::TeamWideNote);
    layout->addWidget(info);
    m_runner->setFailureText([](std::exception_ptr failure) { return QStringLiteral("Error: ") + ErrorText::of(failure); });
}

bool JoinTeamScreen::isBusy() const
{
    return m_runner->isBusy();
}

void JoinTeamScreen::mousePressEvent(QMouseEvent *event)
{
    // With the ClickFocus policy set in the constructor, a click on the empty ground takes the
    // focus away from the code field.
    setFocus();
    QWidget::mousePressEvent(event);
}

QString JoinTeamScreen::refusalText(const QString &reason)
{
    static const QString otherAccount = QStringLiteral("This invite code could not be claimed with the current account. "
                                                       "Please log in with the invited account and try again.");
    // Built once, on the first call. Keys are matched exactly, and both mismatch reasons share one
    // text.
    static const QHash<QString, QString> texts{
        {QStringLiteral("invalid_code"), QStringLiteral("Invalid or expired invite code. Please check and try again.")},
        {QStringLiteral("already_member"),
         QStringLiteral("Legacy team rule blocked this join. If needed, leave the currently active business first.")},
        {QStringLiteral("already_joined"), QStringLiteral("You are already a member of this business.")},
        {QStringLiteral("cannot_join_own_team"), QStringLiteral("You cannot join your own team.")},
        {QStringLiteral("cannot_join_own_business"), QStringLiteral("You cannot join your own business through an invite.")},
        {QStringLiteral("phone_mismatch"), otherAccount},
        {QStringLiteral("email_mismatch"), otherAccount},
    };
    // A reason that is not in the table, such as the "unknown" that _joinTeam() passes for a
    // missing one, ends up here.
    return texts.value(reason, QStringLiteral("Failed to join business. Please try again."));
}

QCoro::Task<void> JoinTeamScreen::_joinTeam()
{
    // Drops a second press while a claim is running, so one code is not sent twice.
    if (m_runner->isBusy())
        co_return;
    // Trimmed before the empty check, so a field with only spaces counts as empty and no request
    // is made.
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Please enter the invite code"));
        co_return;
    }
    // Shared by the two functions below: the first records the outcome, the second reads it. It
    // lives on the heap because both lambdas hold their own copy of the pointer.
    auto joined = std::make_shared<bool>(false);
    auto acting = m_runner->run(
        [code, joined]() -> QCoro::Task<QString> {
            const QJsonObject answer = co_await TeamService::joinTeamByCode(code);
            *joined = answer.value(QStringLiteral("success")).toBool();
            if (*joined)
                co_return QString();
            // "reason" is used only when it is a string; a missing, null or numeric one reads as
            // "unknown" and gets the general text.
            const QJsonValue reason = answer.value(QStringLiteral("reason"));
            co_return refusalText(reason.isString() ? reason.toString() : QStringLiteral("unknown"));
        },
        [this, joined] {
            // A refused claim also gets this far without an exception, so the flag decides;
            // without this check a refusal would announce success and restart the session.
            if (!*joined)
                return;
            // Said before the gate starts again with the business among the user's own.
            m_runner->say(QStringLiteral("Successfully joined the business!"));
            AppSession::requestRestart();
        });
    co_await acting;
}
