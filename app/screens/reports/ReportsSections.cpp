/*
 * Builds the parts of the reports page as widgets from figures that are already worked out. The
 * parts that show figures read a ProfitLossReport or a ReportsSnapshot; they load nothing and keep
 * nothing between calls, so new figures call for new widgets. The helpers at the top give the
 * parts a shared look: headed() makes a titled column, addRows() fills a card, and money() and
 * less() write the amounts. isLoss() settles gain or loss for both places that show the net
 * profit. Two parts can answer nullptr, so a caller tests the result before adding it to a layout.
 */
#include "ReportsSections.h"

#include "OutstandingReportScreen.h"
#include "ReportCards.h"
#include "ReportTexts.h"
#include "SalesReportScreen.h"
#include "screens/items/StockReportScreen.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/CurrencyFormat.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Navigator.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace ReportsSections {

namespace {

// Plain characters, passed where an AppGlyphs string could stand: as the large sign of the result
// box and as the glyph of a row.
const QString trendDown = QStringLiteral("\u2198");
const QString trendUp = QStringLiteral("\u2197");
const QString savings = QStringLiteral("\u25CE");
const QString warning = QStringLiteral("\u26A0");

// The full form of an amount, shared by the cards here; periodStats() shows its average in the
// compact form instead.
QString money(double amount)
{
    return CurrencyFormat::format(amount);
}

// The minus sign is put in front without looking at the amount, so pass the cost as a positive
// figure: 250 reads as a minus sign, a space and then money(250). A cost of 0 carries the sign
// too.
QString less(double amount)
{
    return QStringLiteral("\u2212 ") + money(amount);
}

// A heading over the widgets the caller adds to the answered layout.
QWidget *headed(QWidget *parent, const QString &title, QVBoxLayout **layout)
{
    // The object name is built from the visible title, so rewording a title also changes the name
    // by which a lookup or style rule would find the section.
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("section:") + title);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *heading = new QLabel(title, box);
    AppStyle::mark(heading, AppStyle::SectionTitle);
    column->addWidget(heading);
    *layout = column;
    return box;
}

// Rows of a card, a thin line between each two.
void addRows(QFrame *card, const QList<QWidget *> &rows)
{
    // The divider goes in before each row except the first, so three rows get two lines, one row
    // gets none and an empty list leaves the card as it was.
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            card->layout()->addWidget(ReportCards::divider(card, false));
        card->layout()->addWidget(rows[i]);
    }
}

// NaN compares false with everything, so it is asked for by name; without that an unusable result
// would be drawn as a gain. Exactly 0 is not a loss and shows as "You Saved".
bool isLoss(double netProfit)
{
    return netProfit < 0 || std::isnan(netProfit);
}

// The period's result: what was saved, or what was lost.
QWidget *resultBox(QWidget *parent, double netProfit)
{
    // Title, sign, colour and note all follow this one flag, so they can't contradict each other.
    const bool loss = isLoss(netProfit);
    const QColor colour = loss ? ReportCards::loss : ReportCards::gain;
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("plResult"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(Text::label(loss ? trendDown : savings, 26, QFont::Bold, colour, box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Text::label(loss ? QStringLiteral("Net Loss") : QStringLiteral("You Saved"), 13, QFont::DemiBold,
                                 colour, box, QStringLiteral("plResultTitle")));
    // A loss is shown without its sign because the title already says it: -1200 reads "Net Loss"
    // over money(1200). The net profit row at the foot of the card keeps the sign.
    texts->addWidget(Text::label(money(loss ? std::abs(netProfit) : netProfit), 24, QFont::Bold, colour, box,
                                 QStringLiteral("plResultValue")));
    texts->addWidget(Text::label(loss ? QStringLiteral("Expenses exceeded your gross profit")
                                      : QStringLiteral("After all costs and expenses"),
                                 12, QFont::Normal, AppColors::mutedText, box));
    layout->addLayout(texts, 1);
    return box;
}

} // namespace

// The figure comes ready from the snapshot and the formula beneath it is fixed text, not derived
// from the sum. If the terms of the net worth change, this text has to change with them.
QWidget *netWorth(QWidget *parent, const ReportsSnapshot &snapshot)
{
    // Every account the figure adds or takes away, the tax accounts too.
    return ReportCards::hero(parent, QStringLiteral("netWorth"), QStringLiteral("Net Worth"), money(snapshot.netWorth),
                             QStringLiteral("Stock + Cash + Bank + Receivable + Input Tax Credit \u2212 Liability "
                                            "\u2212 Output Tax Payable"));
}

// The card reads from top to bottom: the result, a divider, the rows that lead to it, another
// divider and the net profit again with its sign and margin. The tax switch only adds rows; it
// changes none of the other figures.
QWidget *profitLoss(QWidget *parent, const ProfitLossReport &report, bool taxEnabled)
{
    QVBoxLayout *column = nullptr;
    QWidget *box = headed(parent, QStringLiteral("Profit & Loss"), &column);
    QFrame *card = UiParts::card(box);
    card->setObjectName(QStringLiteral("plCard"));
    card->layout()->addWidget(resultBox(card, report.netProfit));
    card->layout()->addWidget(ReportCards::divider(card, true));

    const QString pl = QStringLiteral("plValue");
    // A margin is a share of the revenue, so with a revenue of 0 or less both margin notes stay
    // empty instead of dividing by it.
    const bool hasRevenue = report.revenue > 0;
    QList<QWidget *> rows{ReportCards::row(card, pl, AppGlyphs::receipt, QStringLiteral("Revenue (Net Sales)"),
                                           money(report.revenue),
                                           QString::number(report.invoiceCount) + QStringLiteral(" invoices"))};
    // These rows go in here, before the costs are appended, so that they stand directly under the
    // revenue they split.
    if (taxEnabled) {
        rows << ReportCards::row(card, pl, AppGlyphs::percent, QStringLiteral("GST Sales"), money(report.gstSales),
                                 QStringLiteral("Tax invoices only"))
             << ReportCards::row(card, pl, AppGlyphs::document, QStringLiteral("Non-GST Sales"),
                                 money(report.nonGstSales), QStringLiteral("Bills of supply only"))
             << ReportCards::row(card, pl, AppGlyphs::banknotes, QStringLiteral("Tax Collected"),
                                 money(report.taxCollected), QStringLiteral("Collected from customers, not business income"));
    }
    // COGS and operating expenses go through less(), so the column reads as a subtraction from
    // revenue to gross profit to net profit. Gross profit has its own colour test: 0 counts as a
    // gain, and a negative one is red even when it is the expenses the reader is looking at.
    rows << ReportCards::row(card, pl, AppGlyphs::box, QStringLiteral("COGS"), less(report.cogs))
         << ReportCards::row(card, pl, AppGlyphs::barChart, QStringLiteral("Gross Profit"), money(report.grossProfit),
                             hasRevenue ? ReportTexts::percentOf(report.grossProfit, report.revenue, 1)
                                              + QStringLiteral("% margin")
                                        : QString(),
                             true, report.grossProfit >= 0 ? ReportCards::gain : ReportCards::loss)
         << ReportCards::row(card, pl, AppGlyphs::wallet, QStringLiteral("Operating Expenses"),
                             less(report.totalExpenses),
                             QString::number(report.expenseCount) + QStringLiteral(" expenses"));
    addRows(card, rows);

    card->layout()->addWidget(ReportCards::divider(card, true));
    // The same test as in resultBox(), so the top and the foot of the card agree on the colour,
    // also for 0 and NaN.
    const bool loss = isLoss(report.netProfit);
    // Only a profit above 0 gets a "+": 500 becomes "+" and money(500), while 0 stays bare and a
    // negative amount is left to money().
    const QString signedProfit = (report.netProfit > 0 ? QStringLiteral("+") : QString()) + money(report.netProfit);
    card->layout()->addWidget(ReportCards::row(
        card, pl, loss ? warning : savings, QStringLiteral("Net Profit"), signedProfit,
        hasRevenue ? ReportTexts::percentOf(report.netProfit, report.revenue, 1) + QStringLiteral("% net margin") : QString(),
        true, loss ? ReportCards::loss : ReportCards::gain));
    column->addWidget(card);
    return box;
}

// Answers nullptr before any widget is made, so a period without categories leaves nothing behind
// on the parent. Each card is also given the total expenses, not just its own category.
QWidget *expenseBreakdown(QWidget *parent, const ProfitLossReport &report)
{
    if (report.expenseByCategory.isEmpty())
        return nullptr;
    QVBoxLayout *column = nullptr;
    QWidget *box = headed(parent, QStringLiteral("Expense Breakdown"), &column);
    for (const CategoryTotal &category : report.expenseByCategory)
        column->addWidget(ReportCards::expenseCategory(box, category, report.totalExpenses));
    return box;
}

// Four small cells in a two by two grid. Unlike the breakdown, this part is built for an empty
// period too and then shows zeros.
QWidget *periodStats(QWidget *parent, const ProfitLossReport &report)
{
    QVBoxLayout *column = nullptr;
    QWidget *box = headed(parent, QStringLiteral("Period Stats"), &column);
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    // Revenue divided by the number of invoices: 9000 over 4 invoices gives 2250. Without invoices
    // the average is set to 0, as the division would give NaN or infinity.
    const QString average = ReportTexts::compactCurrency(
        report.invoiceCount == 0 ? 0.0 : report.revenue / double(report.invoiceCount));
    grid->addWidget(ReportCards::miniStat(box, QStringLiteral("Invoices"), QString::number(report.invoiceCount)), 0, 0);
    grid->addWidget(ReportCards::miniStat(box, QStringLiteral("Purchases"), QString::number(report.purchaseCount)), 0, 1);
    grid->addWidget(ReportCards::miniStat(box, QStringLiteral("Avg Invoice"), average), 1, 0);
    grid->addWidget(ReportCards::miniStat(box, QStringLiteral("Expenses"), QString::number(report.expenseCount)), 1, 1);
    column->addLayout(grid);
    return box;
}

// The two switches work independently: the tax switch adds two rows at the end, while hidden
// figures keep their rows and only replace the value. Cash, bank balance and receivable are shown
// either way.
QWidget *businessSnapshot(QWidget *parent, const ReportsSnapshot &snapshot, bool taxEnabled, bool figuresHidden)
{
    QFrame *card = ReportCards::section(parent, QStringLiteral("Business Snapshot"),
                                        QStringLiteral("Current real-time balances. Not affected by the selected period."));
    const QString name = QStringLiteral("snapshotValue");
    // Purchase bills are hidden with the other figures, so their dues would read as a false 0.
    const QString hiddenText = QStringLiteral("Hidden");
    // "Unpaid Items" is one sum over both kinds of document, so 3 invoices and 2 purchase bills
    // show 5. It is hidden as a whole, because the bills' part is among the hidden figures and the
    // invoices alone would pass for the full count.
    QList<QWidget *> rows{
        ReportCards::row(card, name, AppGlyphs::banknotes, QStringLiteral("Cash in Hand"), money(snapshot.cash)),
        ReportCards::row(card, name, AppGlyphs::office, QStringLiteral("Bank Balance"), money(snapshot.bank)),
        ReportCards::row(card, name, AppGlyphs::box, QStringLiteral("Stock Value"),
                         figuresHidden ? hiddenText : money(snapshot.stockValue)),
        // The open documents' dues, not the ledger's receivable and liability accounts.
        ReportCards::row(card, name, AppGlyphs::receipt, QStringLiteral("Receivable"), money(snapshot.receivable),
                         QStringLiteral("Due on open sales invoices")),
        ReportCards::row(card, name, AppGlyphs::bag, QStringLiteral("Liability"),
                         figuresHidden ? hiddenText : money(snapshot.liability),
                         QStringLiteral("Due on open purchase bills")),
        ReportCards::row(card, name, AppGlyphs::document, QStringLiteral("Unpaid Items"),
                         figuresHidden ? hiddenText
                                       : QString::number(snapshot.unpaidInvoicesCount + snapshot.unpaidPurchaseBillsCount))};
    if (taxEnabled) {
        rows << ReportCards::row(card, name, AppGlyphs::percent, QStringLiteral("Input Tax Credit"),
                                 money(snapshot.inputTaxCredit))
             << ReportCards::row(card, name, AppGlyphs::percent, QStringLiteral("Output Tax Payable"),
                                 money(snapshot.outputTaxPayable));
    }
    addRows(card, rows);
    return card;
}

QWidget *revenueAllocation(QWidget *parent, const ProfitLossReport &report)
{
    // Written as a negation so that NaN is turned away together with 0 and negative revenue;
    // "revenue <= 0" would let NaN through to the divisions below. The caller gets nullptr and has
    // to test for it.
    if (!(report.revenue > 0))
        return nullptr;
    QFrame *card = ReportCards::section(parent, QStringLiteral("Revenue Allocation"));
    const double revenue = report.revenue;
    // The shares are fractions of the revenue: with 1000 of revenue, 600 of COGS, 250 of expenses
    // and 150 of profit they are 0.6, 0.25 and 0.15. A net loss is drawn as a profit share of 0,
    // since a bar has no negative length.
    card->layout()->addWidget(ReportCards::breakdownBar(
        card, {{QStringLiteral("COGS"), report.cogs / revenue, AppColors::brand},
               {QStringLiteral("Expenses"), report.totalExpenses / revenue, AppColors::expenseShare},
               {QStringLiteral("Profit"), std::max(report.netProfit, 0.0) / revenue, ReportCards::gain}}));
    return card;
}

// Takes no tax switch, unlike profitLoss() and businessSnapshot(), so the card is built with all
// its rows whenever this is called.
QWidget *gstSummary(QWidget *parent, const ProfitLossReport &report)
{
    QFrame *card = ReportCards::section(parent, QStringLiteral("GST Summary"));
    const QString name = QStringLiteral("gstValue");
    // For the rows that differ only in glyph, label, amount and note. The name is captured by
    // reference, so the lambda must not outlive this function; the net position needs a colour and
    // calls ReportCards::row itself.
    const auto line = [card, &name](const QString &glyph, const QString &label, double amount, const QString &note) {
        return ReportCards::row(card, name, glyph, label, money(amount), note);
    };
    // Output tax less the credit that can be claimed; blocked input tax has its own row and is not
    // part of this sum. With 1800 collected and 1200 claimable, 600 is owed and shown in the loss
    // colour; with 500 and 900 the position is -400 and shown as a gain. An even 0 counts as owed.
    const double position = report.taxCollected - report.claimableInputTaxCredit;
    const bool owed = position >= 0;
    addRows(card,
            {line(AppGlyphs::bag, QStringLiteral("GST Purchase Value"), report.gstPurchaseSubtotal,
                  QStringLiteral("GST purchase bills only, net goods value")),
             line(AppGlyphs::bag, QStringLiteral("Non-GST Purchase Value"), report.nonGstPurchaseSubtotal,
                  QStringLiteral("Non-GST purchase bills only")),
             line(AppGlyphs::bag, QStringLiteral("Total Purchase Value"), report.purchaseSubtotal,
                  QString::number(report.purchaseCount) + QStringLiteral(" purchase bills in this period, tax excluded")),
             line(AppGlyphs::percent, QStringLiteral("Purchase Tax"), report.purchaseTax,
                  QStringLiteral("Tax recorded on purchase bills in this period")),
             line(AppGlyphs::percent, QStringLiteral("Expense Tax"), report.expenseTax,
                  QStringLiteral("Tax recorded on GST expenses in this period")),
             line(AppGlyphs::percent, QStringLiteral("Output Tax Collected"), report.taxCollected,
                  QStringLiteral("Tax collected from GST invoices in this period")),
             line(AppGlyphs::percent, QStringLiteral("Input Tax Credit"), report.claimableInputTaxCredit,
                  QStringLiteral("Claimable credit from GST purchases and expenses")),
             line(AppGlyphs::lock, QStringLiteral("Blocked Input Tax"), report.blockedInputTax,
                  QStringLiteral("Tax paid but not claimable")),
             ReportCards::row(card, name, owed ? trendDown : trendUp, QStringLiteral("Net GST Position"), money(position),
                              QStringLiteral("Period output tax minus claimable input credit"), true,
                              owed ? ReportCards::loss : ReportCards::gain),
             line(AppGlyphs::receipt, QStringLiteral("GST Sales"), report.gstSales, QStringLiteral("Tax invoices only")),
             line(AppGlyphs::document, QStringLiteral("Non-GST Sales"), report.nonGstSales,
                  QStringLiteral("Bills of supply only"))});
    return card;
}

// The screens are made inside the tap handlers, not along with the tiles. That matters because
// SalesReportScreen starts loading in its constructor: building it here would fetch a report
// nobody has opened.
QWidget *detailedReports(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QWidget *box = headed(parent, QStringLiteral("Detailed Reports"), &column);
    // Opened on top; the reports page neither waits for them nor reloads when they close.
    column->addWidget(ReportCards::reportTile(box, AppGlyphs::barChart, QStringLiteral("Sales Report"),
                                              QStringLiteral("Revenue trends, daily sales chart, PDF export"),
                                              [] { Navigator::push(new SalesReportScreen); }));
    column->addWidget(ReportCards::reportTile(box, AppGlyphs::box, QStringLiteral("Stock Report"),
                                              QStringLiteral("Inventory valuation, item-wise stock, PDF export"),
                                              [] { Navigator::push(new StockReportScreen); }));
    column->addWidget(ReportCards::reportTile(box, AppGlyphs::receipt, QStringLiteral("Outstanding Report"),
                                              QStringLiteral("Unpaid invoices and supplier dues"),
                                              [] { Navigator::push(new OutstandingReportScreen); }));
    return box;
}

} // namespace ReportsSections
