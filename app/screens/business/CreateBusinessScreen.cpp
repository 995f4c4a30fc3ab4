/*
 * Shows a single name field and a button that create a business workspace, then hands over to its
 * billing profile. Return in the field and the button both lead to _createBusiness(), which checks
 * the name, takes an attempt id for it and sends the request through m_runner. The runner also
 * carries the busy state and the wording of failures.
 */
#include "CreateBusinessScreen.h"

#include "BusinessProfileScreen.h"
#include "widgets/StartStep.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "utils/ErrorText.h"
#include "widgets/ActionRunner.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"

#include <QLineEdit>
#include <QVBoxLayout>

CreateBusinessScreen::CreateBusinessScreen(QWidget *parent) : QWidget(parent), m_runner(new ActionRunner(this))
{
    setObjectName(QStringLiteral("CreateBusinessScreen"));
    setFocusPolicy(Qt::ClickFocus);
    QVBoxLayout *layout = StartStep::column(this, QStringLiteral("Create Business"), 10);
    StartStep::addIntro(layout, QStringLiteral("Start a new business workspace"), 24,
                        QStringLiteral("This creates a fresh business space. Later you can switch between multiple "
                                       "businesses from the app drawer."),
                        14);
    layout->addSpacing(12);

    m_name = StartStep::addFieldCard(layout, QStringLiteral("Business Name"), QStringLiteral("businessNameField"),
                                     QStringLiteral("Example: Sharma Traders"), QString(), [this] { _createBusiness(); });
    m_name->setMinimumHeight(46);
    layout->addSpacing(16);
    StartStep::addButton(layout, m_runner, QStringLiteral("Create Business"), QStringLiteral("createButton"),
                         [this] { _createBusiness(); });
    layout->addStretch();
    m_runner->setFailureText([](std::exception_ptr failure) {
        return QStringLiteral("Failed to create business: ") + ErrorText::of(failure);
    });
}

bool CreateBusinessScreen::isBusy() const
{
    return m_runner->isBusy();
}

// Pulls the focus out of the name field when an empty part of the page is clicked.
void CreateBusinessScreen::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    QWidget::mousePressEvent(event);
}

QCoro::Task<void> CreateBusinessScreen::_createBusiness()
{
    // Return in the field gets here without the button, so a second request is held back here
    // while one is running.
    if (m_runner->isBusy())
        co_return;
    const QString name = m_name->text().trimmed();
    // The name was trimmed above, so one made only of spaces counts as empty, and the request
    // carries the trimmed text.
    if (name.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Please enter the business name"));
        co_return;
    }
    // Pressed again after an answer was lost, the same name finds the business it created.
    const QString attemptId = m_attempt.idFor(QJsonObject{{QStringLiteral("name"), name}});
    auto acting = m_runner->run(
        [name, attemptId]() -> QCoro::Task<QString> {
            co_await TeamService::createBusiness(name, attemptId);
            co_return QString();
        },
        // The new business opens on its billing profile.
        [] { Navigator::replaceStack(new BusinessProfileScreen(true)); });
    co_await acting;
}
