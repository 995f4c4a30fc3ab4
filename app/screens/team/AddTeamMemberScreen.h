#pragma once

#include "models/TeamMember.h"
#include "services/core/SaveAttempt.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>
#include <QWidget>
#include <optional>

class EditorFrame;
class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class ToggleSwitch;

// Invites a member (name, e-mail, permission keys, hide-sensitive-data) and shows the new
// invite code; given a member, edits that member's keys and flag. Closes with true when the
// team list should reload ("Done", or a successful update), with nothing by the back arrow.
class AddTeamMemberScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddTeamMemberScreen(std::optional<TeamMember> member = std::nullopt, QWidget *parent = nullptr);

    bool isEditMode() const { return m_member.has_value(); }
    const QStringList &selectedKeys() const { return m_selected; }
    std::optional<QString> selectedPreset() const { return m_preset; }
    std::optional<QString> inviteCode() const { return m_inviteCode; }
    bool isSaving() const;

    void togglePermission(const QString &key, bool on);
    void applyPreset(const QString &presetId);
    QCoro::Task<void> save();

private:
    // A card headed by `icon` and `title`.
    QVBoxLayout *_section(const QString &icon, const QString &title);
    void _buildDetailsSection();
    void _buildAccessSection();
    void _buildPrivacySection();
    void _buildInviteCodeView();
    void _refresh();

    std::optional<TeamMember> m_member;
    EditorFrame *m_frame;
    QStringList m_selected;
    std::optional<QString> m_preset;
    bool m_hideSensitive = true;
    std::optional<QString> m_inviteCode;
    SaveAttempt m_attempt;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_email = nullptr;
    QHash<QString, QCheckBox *> m_tiles;
    QHash<QString, QWidget *> m_presetCards;
    ToggleSwitch *m_hideSwitch = nullptr;
    QLabel *m_hideText = nullptr;
};
