/*
 * Sets the locale, theme and input policy for the whole application, then opens the start gate in
 * a navigator that fills the window. A gate starts loading in its constructor, so the navigator,
 * `current` and the session's connections are all set before it is created.
 */
#include "BusinessApp.h"

#include "AuthGate.h"
#include "theme/AppTheme.h"
#include "widgets/InputPolicy.h"
#include "widgets/NavigatorHost.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QStackedLayout>

namespace {
// Turns null by itself when the view is destroyed; instance() then answers null.
QPointer<BusinessApp> current;
}

BusinessApp::BusinessApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BusinessApp"));
    setWindowTitle(QStringLiteral("Zentu"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        AppTheme::lightTheme().applyTo(*application);
        InputPolicy::install(*application);
    }
    setAutoFillBackground(true);

    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new NavigatorHost(this);
    layout->addWidget(m_navigator);
    current = this;
    AuthGate::followSession();
    replaceStack(new AuthGate);
}

void BusinessApp::replaceStack(QWidget *screen)
{
    m_navigator->replaceAll(screen);
}

QWidget *BusinessApp::currentScreen() const
{
    return m_navigator->top();
}

BusinessApp *BusinessApp::instance()
{
    return current;
}
