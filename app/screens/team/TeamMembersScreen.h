#pragma once

#include "models/TeamMember.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QWidget>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class QVBoxLayout;

// The "Team" section: counts, one card per member (invited, joined, revoked) with its menu, and
// "Add Team Member" for the owner.
class TeamMembersScreen : public QWidget {
    Q_OBJECT
public:
    explicit TeamMembersScreen(QWidget *parent = nullptr);

    bool isLoading() const;
    const QList<TeamMember> &members() const;

    // The menu values of a member's card: "code", "edit", "remove", "delete".
    static QStringList menuEntries(const TeamMember &member);
    // "5m ago", "3h ago", "2d ago", "1mo ago"; empty for a text that is no ISO date.
    static QString timeAgo(const QString &time, const QDateTime &now = QDateTime::currentDateTimeUtc());

    QCoro::Task<void> reload();
    void showInviteCode(const TeamMember &member);
    QCoro::Task<void> editMember(TeamMember member);
    QCoro::Task<void> removeMember(TeamMember member);
    QCoro::Task<void> deleteMember(TeamMember member);
    QCoro::Task<void> openAddMember();

private:
    void _rebuild();
    QWidget *_statsRow(QWidget *parent);
    QWidget *_memberCard(const TeamMember &member, QWidget *parent);
    void _dispatch(const QString &value, const TeamMember &member);
    QCoro::Task<void> _openAndReload(QWidget *editor);
    // Removing a member or deleting the record: asked first, then done and said ("%1" is the name).
    struct MemberChange {
        QString failurePrefix;
        QString title;
        QString question;
        QString button;
        QCoro::Task<void> (*apply)(qint64 memberId);
        QString done;
    };
    QCoro::Task<void> _askThenChange(TeamMember member, MemberChange change);

    ActionRunner *m_runner;
    // What a failed removal or deletion reads as, set as it starts.
    QString m_failurePrefix;
    LiveQuery<QList<TeamMember>> *m_members;
    QVBoxLayout *m_outer = nullptr;
    QWidget *m_body = nullptr;
};
