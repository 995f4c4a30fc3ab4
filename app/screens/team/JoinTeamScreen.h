#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

class ActionRunner;
class QLineEdit;

// Asks for an invite code, claims it and restarts at the start gate with the joined business.
class JoinTeamScreen : public QWidget {
    Q_OBJECT
public:
    explicit JoinTeamScreen(QWidget *parent = nullptr);
    bool isBusy() const;

    // The message bar text for a refused claim's "reason".
    static QString refusalText(const QString &reason);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> _joinTeam();

    ActionRunner *m_runner;
    QLineEdit *m_code = nullptr;
};
