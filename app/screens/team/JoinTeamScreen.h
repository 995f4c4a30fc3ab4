#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

class QLineEdit;
class PrimaryButton;

// Asks for an invite code, claims it and restarts at the start gate with the joined business.
class JoinTeamScreen : public QWidget {
    Q_OBJECT
public:
    explicit JoinTeamScreen(QWidget *parent = nullptr);
    bool isBusy() const { return m_busy; }

    // The message bar text for a refused claim's "reason".
    static QString refusalText(const QString &reason);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> _joinTeam();
    void _setBusy(bool busy);

    bool m_busy = false;
    QLineEdit *m_code = nullptr;
    PrimaryButton *m_button = nullptr;
};
