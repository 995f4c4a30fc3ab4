#include "SalesReportScreen.h"

#include "widgets/Navigator.h"
#include "widgets/UiParts.h"

#include <QVBoxLayout>

SalesReportScreen::SalesReportScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("salesReportScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(UiParts::appBar(this, QStringLiteral("Sales Report"), [this] { Navigator::pop(this); }));
    column->addWidget(UiParts::emptyPanel(this, QStringLiteral("Sales Report"), QStringLiteral("Not available yet.")), 1);
}
