/*
 * Builds the dashboard's cards as ready-made frames: the net worth, a single figure and a recent
 * bill. Each function creates its card under the given parent, fills it with labels and returns it
 * for the caller to place in a layout. The cards keep no link to the data, so changed figures need
 * new cards or a direct change to the labels. Object names on the cards and labels let styles and
 * lookups find them.
 */
#include "DashboardCards.h"

#include "screens/dashboard/DashboardText.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/TapFrame.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// An alert swaps the glyph to the light surface colour, while the tile style is switched along
// with it; the two must stay matched for the glyph to remain readable.
QLabel *glyphTile(const QString &glyph, bool alert, QWidget *parent)
{
    QLabel *tile = Text::label(glyph, 16, QFont::Bold, alert ? AppColors::surface : AppColors::brand, parent);
    tile->setFixedSize(34, 34);
    tile->setAlignment(Qt::AlignCenter);
    AppStyle::mark(tile, alert ? AppStyle::AlertTile : AppStyle::Tile);
    return tile;
}

QLabel *chevron(QWidget *parent)
{
    return Text::label(AppGlyphs::chevronRight, 20, QFont::Normal, AppColors::mutedText, parent);
}

} // namespace

// Shows both texts as given. Unlike recentBill, it has no switch for hidden values, so a caller
// that hides amounts has to pass text that is already masked.
QFrame *DashboardCards::netWorth(const QString &value, const QString &formula, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("netWorthCard"));
    // The one dark card of the page: the figure the owner looks for first.
    AppStyle::mark(card, AppStyle::NetWorthCard);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(6);
    layout->addWidget(Text::label(QStringLiteral("NET WORTH"), 12, QFont::DemiBold, AppColors::onBrandMuted, card,
                                  QStringLiteral("netWorthCaption")));
    layout->addWidget(Text::label(value, 30, QFont::Bold, AppColors::surface, card, QStringLiteral("netWorthCardValue")));
    QLabel *line = Text::label(formula, 12, QFont::Normal, AppColors::onBrandMuted, card, QStringLiteral("netWorthFormula"));
    // The formula may run over several lines on a narrow card instead of forcing the card wider.
    line->setWordWrap(true);
    layout->addWidget(line);
    return card;
}

QFrame *DashboardCards::stat(const Stat &stat, QWidget *parent)
{
    auto *card = new TapFrame(stat.onTap, parent);
    card->setObjectName(stat.name);
    // The tappable style and the chevron further down hang on the same test, so a card without an
    // action doesn't look as if it had one.
    AppStyle::mark(card, stat.onTap ? AppStyle::TapCard : AppStyle::Card);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(glyphTile(stat.glyph, stat.glyphAlert, card), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Label names are built from the card's own: a stat named "cash" gets "cashLabel", "cashNote"
    // and "cashValue". Renaming a stat therefore renames its labels too.
    texts->addWidget(Text::label(stat.label, 13, QFont::Normal, AppColors::mutedText, card, stat.name + QStringLiteral("Label")));
    // Without a note no label is made, so the value moves up directly under the caption, and a
    // lookup of the note finds nothing.
    if (!stat.note.isEmpty()) {
        QLabel *note = Text::label(stat.note, 11, QFont::Normal, AppColors::mutedText, card, stat.name + QStringLiteral("Note"));
        note->setWordWrap(true);
        texts->addWidget(note);
    }
    // A stat without a colour of its own falls back to the normal dark text.
    texts->addWidget(Text::label(stat.value, 18, QFont::Bold, stat.valueColour.value_or(AppColors::darkText), card,
                                 stat.name + QStringLiteral("Value")));
    // The texts take the spare width, which pushes the chevron to the right edge.
    row->addLayout(texts, 1);
    if (stat.onTap)
        row->addWidget(chevron(card), 0, Qt::AlignVCenter);
    return card;
}

// Two rows: number, status chip and amount above, customer and date below. With `valuesShown`
// false only the amount is masked; the other details stay readable.
QFrame *DashboardCards::recentBill(const DashboardRecentBill &bill, bool valuesShown, std::function<void()> onTap,
                                   QWidget *parent)
{
    auto *card = new TapFrame(std::move(onTap), parent);
    card->setObjectName(QStringLiteral("recentBillCard"));
    // Keeps the bill's id on the widget, so code that holds only the card can tell which bill it
    // shows.
    card->setProperty("invoiceId", bill.id);
    AppStyle::mark(card, AppStyle::TapCard);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->addWidget(Text::label(bill.invoiceNumber, 14, QFont::DemiBold, AppColors::darkText, card, QStringLiteral("invoiceNumber")));
    // One lookup supplies the chip's wording, text colour and style state, so the three can't
    // disagree.
    const DashboardText::StatusLook look = DashboardText::paymentStatus(bill.paymentStatus);
    QLabel *chip = Text::keepTagSize(Text::label(look.label, 11, QFont::DemiBold, look.foreground, card, QStringLiteral("statusChip")));
    // Stores the colour's name as a property, so it can be read back without examining the style.
    chip->setProperty("chipColour", look.foreground.name());
    AppStyle::mark(chip, AppStyle::StatusChip);
    AppStyle::setState(chip, "status", look.status);
    top->addWidget(chip);
    // The stretch keeps the chip beside the invoice number and moves the amount to the right edge.
    top->addStretch();
    top->addWidget(Text::label(valuesShown ? DashboardText::money(bill.grandTotal) : DashboardText::masked, 15,
                               QFont::Bold, AppColors::darkText, card, QStringLiteral("billAmount")));
    layout->addLayout(top);

    auto *bottom = new QHBoxLayout;
    // The name gets the stretch and is shortened when space runs out, so a long customer name
    // doesn't push the date off the card.
    bottom->addWidget(Text::elided(DashboardText::customer(bill.customerName), 13, QFont::Normal, AppColors::darkText,
                                   card, QStringLiteral("customerName")),
                      1);
    bottom->addWidget(Text::label(DashboardText::date(bill.createdAt), 12, QFont::Normal, AppColors::mutedText, card,
                                  QStringLiteral("billDate")));
    layout->addLayout(bottom);
    return card;
}
