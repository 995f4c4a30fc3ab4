#pragma once

#include "models/ProfitLossReport.h"
#include "theme/AppColors.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QWidget;

// The cards and rows the reports are drawn with. A value label is named "<prefix>:<label>" so
// a figure can be found by what it is called on screen.
namespace ReportCards {

inline const QColor &gain = AppColors::success;
inline const QColor &loss = AppColors::error;

// A titled card with an optional note under the title ("section:<title>"); the caller adds its
// rows to the card's layout.
QFrame *section(QWidget *parent, const QString &title, const QString &note = {});

// Icon, label (with an optional note under it) and value at the right.
QWidget *row(QWidget *parent, const QString &namePrefix, const QString &glyph, const QString &label,
             const QString &value, const QString &note = {}, bool emphasised = false, const QColor &colour = {});
// A thin line between rows, or a thick one between the parts of a card.
QFrame *divider(QWidget *parent, bool thick);

// The dark card that leads the page: a title, a large value ("<name>Value") and a caption
// ("<name>Caption").
QFrame *hero(QWidget *parent, const QString &name, const QString &title, const QString &value, const QString &caption);

// A label over a value ("statValue:<label>").
QFrame *miniStat(QWidget *parent, const QString &label, const QString &value);

// One expense category: its total, a bar filled to its share of all expenses, the entry count
// and the share ("expenseCategory:<category>").
QFrame *expenseCategory(QWidget *parent, const CategoryTotal &category, double totalExpenses);

// One part of a bar split by shares.
struct Segment {
    QString label;
    double share = 0; // of the whole, 0 to 1
    QColor colour;
};
// The bar with a segment for each share above 0, weighted by the share, and a legend of every
// segment with its share in whole percent ("legend:<label>").
QWidget *breakdownBar(QWidget *parent, const QList<Segment> &segments);

// A tile that opens a detailed report when tapped ("reportTile:<title>").
QFrame *reportTile(QWidget *parent, const QString &glyph, const QString &title, const QString &note,
                   std::function<void()> onTap);

} // namespace ReportCards
