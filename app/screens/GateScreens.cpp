#include "GateScreens.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {
QWidget *placeholder(const QString &objectName, const QString &title)
{
    auto *page = new QWidget;
    page->setObjectName(objectName);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(title, page);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}
} // namespace

QWidget *GateScreens::createLoginScreen()
{
    return placeholder(QStringLiteral("LoginScreen"), QStringLiteral("Sign in"));
}

QWidget *GateScreens::createHomeShell()
{
    return placeholder(QStringLiteral("HomeShell"), QStringLiteral("Workspace"));
}

QWidget *GateScreens::createBusinessAccessScreen()
{
    return placeholder(QStringLiteral("BusinessAccessScreen"), QStringLiteral("Create or join a business"));
}
