/*
 * Builds the widgets the reports are made of. Each function creates its parts under the given
 * parent and returns the outermost widget, which the caller still has to put into a layout;
 * nothing is kept between calls. Object names are put together from the texts on screen, so
 * changing a label also changes the name it is found by. The two bars have no painting of their
 * own: they are coloured blocks in a horizontal layout whose stretch factors stand for the shares.
 */
#include "ReportCards.h"

#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/TapFrame.h"
#include "widgets/Text.h"
#include "utils/CurrencyFormat.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ReportCards {

namespace {

QLabel *glyphLabel(const QString &glyph, QWidget *parent, const QColor &colour = AppColors::brand)
{
    QLabel *icon = Text::label(glyph, 16, QFont::Normal, colour, parent);
    // A fixed width keeps the texts of rows below each other aligned, however wide their glyphs
    // are.
    icon->setFixedWidth(24);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

// A coloured block that takes its share of a row's width.
QFrame *block(QWidget *parent, const QColor &colour, int height)
{
    auto *frame = new QFrame(parent);
    // Only the height is fixed. The width is left to the layout, or to the caller, as the legend
    // dots in breakdownBar() do.
    frame->setFixedHeight(height);
    Text::fillBackground(frame, colour);
    return frame;
}

} // namespace

QFrame *section(QWidget *parent, const QString &title, const QString &note)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(QStringLiteral("section:") + title);
    auto *heading = new QLabel(title, card);
    AppStyle::mark(heading, AppStyle::SectionTitle);
    card->layout()->addWidget(heading);
    // Without a note no label is made, so no empty line takes up space under the title.
    if (!note.isEmpty()) {
        auto *line = new QLabel(note, card);
        line->setWordWrap(true);
        AppStyle::mark(line, AppStyle::Help);
        card->layout()->addWidget(line);
    }
    return card;
}

// The default colour is an invalid QColor and means "no accent": the icon then uses the brand
// colour and the value the dark text colour. A valid colour tints both. Emphasis changes only the
// size and weight of the label and the value, not of the note.
QWidget *row(QWidget *parent, const QString &namePrefix, const QString &glyph, const QString &label,
             const QString &value, const QString &note, bool emphasised, const QColor &colour)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    layout->addWidget(glyphLabel(glyph, line, colour.isValid() ? colour : AppColors::brand), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Text::label(label, emphasised ? 15 : 14, emphasised ? QFont::Bold : QFont::Normal,
                                 AppColors::darkText, line));
    if (!note.isEmpty()) {
        // The note's name differs from the value's by "Note" before the colon: with prefix "pl"
        // and label "Sales" the note is "plNote:Sales" and the value "pl:Sales".
        QLabel *noteLabel = Text::label(note, 12, QFont::Normal, AppColors::mutedText, line,
                                        namePrefix + QStringLiteral("Note:") + label);
        noteLabel->setWordWrap(true);
        texts->addWidget(noteLabel);
    }
    // The only stretch in the row, so the texts take the spare width and the value is pushed to
    // the right edge.
    layout->addLayout(texts, 1);
    QLabel *amount = Text::label(value, emphasised ? 16 : 14, emphasised ? QFont::Bold : QFont::DemiBold,
                                 colour.isValid() ? colour : AppColors::darkText, line,
                                 namePrefix + QLatin1Char(':') + label);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(amount, 0, Qt::AlignTop);
    return line;
}

QFrame *divider(QWidget *parent, bool thick)
{
    QFrame *line = UiParts::divider(parent);
    line->setFixedHeight(thick ? 2 : 1);
    return line;
}

QFrame *hero(QWidget *parent, const QString &name, const QString &title, const QString &value, const QString &caption)
{
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    Text::fillBackground(card, AppColors::darkText);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(6);
    layout->addWidget(Text::label(title, 14, QFont::Normal, AppColors::border, card));
    layout->addWidget(Text::label(value, 28, QFont::Bold, AppColors::surface, card, name + QStringLiteral("Value")));
    QLabel *line = Text::label(caption, 12, QFont::Normal, AppColors::mutedText, card, name + QStringLiteral("Caption"));
    line->setWordWrap(true);
    layout->addWidget(line);
    return card;
}

QFrame *miniStat(QWidget *parent, const QString &label, const QString &value)
{
    QFrame *card = UiParts::card(parent);
    card->layout()->addWidget(Text::label(label, 12, QFont::Normal, AppColors::mutedText, card));
    card->layout()->addWidget(
        Text::label(value, 18, QFont::Bold, AppColors::darkText, card, QStringLiteral("statValue:") + label));
    return card;
}

QFrame *expenseCategory(QWidget *parent, const CategoryTotal &category, double totalExpenses)
{
    // With no expenses the share is 0 rather than a division by zero. The clamp matters for the
    // bar below: a negative category total gives 0 and one above the whole gives 1, so neither
    // stretch factor can turn negative.
    const double share = totalExpenses > 0 ? std::clamp(category.total / totalExpenses, 0.0, 1.0) : 0.0;
    QFrame *card = UiParts::card(parent);
    card->setObjectName(QStringLiteral("expenseCategory:") + category.category);
    auto *top = new QHBoxLayout;
    top->addWidget(Text::label(category.category, 14, QFont::DemiBold, AppColors::darkText, card), 1);
    top->addWidget(Text::label(CurrencyFormat::format(category.total), 14, QFont::DemiBold, AppColors::darkText, card));
    // Needs the card's layout to be a QVBoxLayout, because QLayout has no addLayout().
    static_cast<QVBoxLayout *>(card->layout())->addLayout(top);

    auto *track = new QWidget(card);
    auto *bar = new QHBoxLayout(track);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    // The share in thousandths, used as a stretch factor. A category of 250 out of 1000 has share
    // 0.25, so the blocks weigh 250 and 750 and the line below says "25.0% of total".
    const int filled = int(std::lround(share * 1000));
    // A block of weight 0 is left out. As the weight lies between 0 and 1000, at least one block
    // is always added: a share of 0 gives only the empty colour, a share of 1 only the filled one.
    // A share of 0.0004 rounds to 0 and shows no fill.
    if (filled > 0)
        bar->addWidget(block(track, AppColors::brand, 6), filled);
    if (filled < 1000)
        bar->addWidget(block(track, AppColors::chip, 6), 1000 - filled);
    card->layout()->addWidget(track);

    const QString entries = category.count == 1 ? QStringLiteral("entry") : QStringLiteral("entries");
    card->layout()->addWidget(Text::label(QString::number(category.count) + QLatin1Char(' ') + entries
                                              + QStringLiteral(" · ") + QString::number(share * 100, 'f', 1)
                                              + QStringLiteral("% of total"),
                                          12, QFont::Normal, AppColors::mutedText, card, QStringLiteral("categoryLine")));
    return card;
}

QWidget *breakdownBar(QWidget *parent, const QList<Segment> &segments)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("breakdownBar"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(16);
    for (const Segment &segment : segments) {
        // A segment without a share is skipped in the bar but still gets its dot and "0%" in the
        // legend.
        if (segment.share > 0) {
            QFrame *part = block(box, segment.colour, 14);
            part->setObjectName(QStringLiteral("segment:") + segment.label);
            // The lower bound of 1 keeps a tiny share in the bar: 0.0003 rounds to 0 and is raised
            // to 1, though the legend says "0%". The weights count relative to each other, so
            // shares of 0.5 and 0.25 fill about two thirds and one third of the bar.
            bar->addWidget(part, std::clamp(int(std::lround(segment.share * 1000)), 1, 1000));
        }
        auto *dot = block(box, segment.colour, 10);
        dot->setFixedWidth(10);
        legend->addWidget(dot);
        legend->addWidget(Text::label(segment.label + QLatin1Char(' ') + QString::number(segment.share * 100, 'f', 0)
                                          + QLatin1Char('%'),
                                      12, QFont::Normal, AppColors::darkText, box, QStringLiteral("legend:") + segment.label));
    }
    // Keeps the legend entries together at the left.
    legend->addStretch();
    column->addLayout(bar);
    column->addLayout(legend);
    return box;
}

QFrame *reportTile(QWidget *parent, const QString &glyph, const QString &title, const QString &note,
                   std::function<void()> onTap)
{
    // The callback is moved into the frame, so onTap is not to be used after this line.
    auto *tile = new TapFrame(std::move(onTap), parent);
    tile->setObjectName(QStringLiteral("reportTile:") + title);
    AppStyle::mark(tile, AppStyle::TapCard);
    auto *layout = new QHBoxLayout(tile);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(12);
    QLabel *icon = Text::label(glyph, 18, QFont::Normal, AppColors::brand, tile);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    AppStyle::mark(icon, AppStyle::Tile);
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Text::label(title, 14, QFont::DemiBold, AppColors::darkText, tile));
    QLabel *line = Text::label(note, 12, QFont::Normal, AppColors::mutedText, tile);
    line->setWordWrap(true);
    texts->addWidget(line);
    layout->addLayout(texts, 1);
    layout->addWidget(Text::label(AppGlyphs::chevronRight, 20, QFont::Normal, AppColors::mutedText, tile));
    // A label would otherwise be the target of a press on it; with this attribute the press goes
    // to the tile beneath. It has to come after the last label is added, since findChildren() sees
    // only those that exist by now.
    for (QLabel *label : tile->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

} // namespace ReportCards
