#pragma once

#include "widgets/Pressable.h"

#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;

// One party in the directory: icon, name, the details line, the tags line and up to two square
// action buttons. A press anywhere else on the card calls `onTap`.
class PartyCard : public QFrame, public Pressable {
    Q_OBJECT
public:
    void press() override { if (m_onTap) m_onTap(); }
    struct Content {
        QString icon;
        QString name;
        QStringList details;  // trimmed and joined by " • "; none: "No extra details added"
        QStringList tags;     // joined by "  •  "; the line is left out when none
    };
    struct Action {
        QString objectName;   // "editButton", "deleteButton", "restoreButton"
        QString glyph;
        QString tooltip;
        std::function<void()> run;
    };

    PartyCard(const Content &content, const QList<Action> &actions, std::function<void()> onTap,
              QWidget *parent = nullptr);

    // The texts as shown (for tests and screen readers alike).
    QString detailsText() const;
    QString tagsText() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    QLabel *m_details;
    QLabel *m_tags = nullptr;
};
