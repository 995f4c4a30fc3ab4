#include "BusinessApp.h"

#include "AuthGate.h"
#include "theme/AppTheme.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QStackedLayout>

namespace {
QPointer<BusinessApp> current;
}

BusinessApp::BusinessApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BusinessApp"));
    setWindowTitle(QStringLiteral("Zentu"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppTheme::lightTheme().applyTo(*application);
    setAutoFillBackground(true);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    current = this;
    replaceStack(new AuthGate);
}

void BusinessApp::replaceStack(QWidget *screen)
{
    while (m_stack->count() > 0) {
        QWidget *old = m_stack->widget(0);
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
}

QWidget *BusinessApp::currentScreen() const
{
    return m_stack->currentWidget();
}

BusinessApp *BusinessApp::instance()
{
    return current;
}
