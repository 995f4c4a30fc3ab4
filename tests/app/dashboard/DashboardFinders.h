#pragma once

// Reading the dashboard as a person does: what is on screen now (a redrawn page leaves its old
// content hidden until it goes), the value a card shows, whether a card is there.
#include "WidgetTest.h"
#include "screens/dashboard/DashboardScreen.h"

#include <QLabel>

template <typename T = QWidget>
QList<T *> shownAll(const QObject *root, const QString &name)
{
    QList<T *> shown;
    for (T *widget : root->findChildren<T *>(name))
        if (widget->isVisible())
            shown << widget;
    return shown;
}

template <typename T = QWidget>
T *shown(const QObject *root, const QString &name)
{
    const QList<T *> all = shownAll<T>(root, name);
    return all.isEmpty() ? nullptr : all.first();
}

inline QString cardValue(const QWidget *screen, const QString &card)
{
    auto *label = shown<QLabel>(screen, card + QStringLiteral("Value"));
    return label ? label->text() : QStringLiteral("<no %1>").arg(card);
}

inline bool hasCard(const QWidget *screen, const QString &card)
{
    return shown(screen, card) != nullptr;
}

// Clicks the shown widget named `name`.
inline void tap(const QWidget *screen, const QString &name)
{
    settleEvents();
    QWidget *target = shown(screen, name);
    ASSERT_TRUE(target) << "no shown " << name.toStdString();
    QTest::mouseClick(target, Qt::LeftButton);
}

// Every figure card of an owner's dashboard.
inline const QStringList &ownerFigureCards()
{
    static const QStringList cards{"netWorthCard",   "salesCard",     "profitCard",   "totalItemsCard",
                                   "lowStockCard",   "customersCard", "suppliersCard", "dueTodayCard",
                                   "overdueCard",    "receivableCard", "liabilityCard"};
    return cards;
}
