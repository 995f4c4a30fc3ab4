#pragma once

#include "models/DashboardSnapshot.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QFrame;
class QWidget;

// The cards of the dashboard page. Each names its value label `<name>Value` for finders.
namespace DashboardCards {

// The net worth: a caption, the large value and the line saying what it sums.
QFrame *netWorth(const QString &value, const QString &formula, QWidget *parent);

struct Stat {
    QString name;        // the card's object name
    QString glyph;
    QString label;
    QString value;
    std::optional<QColor> valueColour = std::nullopt;
    bool glyphAlert = false;                   // the glyph on the error colour
    QString note = {};                         // a small line under the label
    std::function<void()> onTap = {};          // with one, a chevron and a tap
};
QFrame *stat(const Stat &stat, QWidget *parent);

// One recent bill ("recentBillCard"): number, status chip, customer, date and amount.
QFrame *recentBill(const DashboardRecentBill &bill, bool valuesShown, std::function<void()> onTap, QWidget *parent);

} // namespace DashboardCards
