#pragma once

#include "services/core/SaveAttempt.h"

#include <QCoroTask>
#include <QWidget>

class ActionRunner;
class QLineEdit;

// Asks for a business name, creates the business and continues with the business settings in
// their onboarding form as the only screen.
class CreateBusinessScreen : public QWidget {
    Q_OBJECT
public:
    explicit CreateBusinessScreen(QWidget *parent = nullptr);
    bool isBusy() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> _createBusiness();

    ActionRunner *m_runner;
    QLineEdit *m_name = nullptr;
    SaveAttempt m_attempt;
};
