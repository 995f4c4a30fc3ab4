/*
 * Builds the sheet from a fixed list of tiles and turns a tap into an Action for the opener. The
 * choice crosses BottomSheet as an int in a QVariant: tileView packs it and open unpacks it.
 */
#include "QuickActionsSheet.h"

#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/BottomSheet.h"
#include "widgets/TapFrame.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// What one tile shows, and the action it stands for; the name becomes the object name of its card.
struct Tile {
    QuickActionsSheet::Action action;
    QString name;
    QString glyph;
    QString title;
    QString subtitle;
};

const QList<Tile> &tiles()
{
    // Built on the first call, after static initialisation, so the glyphs it copies are ready. The
    // order here is the order on the sheet.
    static const QList<Tile> list{
        {QuickActionsSheet::Action::CreateInvoice, QStringLiteral("createInvoiceAction"), AppGlyphs::receipt,
         QStringLiteral("Create Invoice"), QStringLiteral("Create a new sales invoice")},
        // Named as the workspace's voice action always was.
        {QuickActionsSheet::Action::VoiceToInvoice, QStringLiteral("voiceToInvoice"), QStringLiteral("\U0001F3A4"),
         QStringLiteral("Voice to Invoice"), QStringLiteral("Capture customer and items by voice")},
        {QuickActionsSheet::Action::OpenItems, QStringLiteral("openItemsAction"), AppGlyphs::box,
         QStringLiteral("Open Items"), QStringLiteral("Manage inventory items")},
        {QuickActionsSheet::Action::CustomersSuppliers, QStringLiteral("customersSuppliersAction"), AppGlyphs::people,
         QStringLiteral("Customers & Suppliers"), QStringLiteral("Manage customers and suppliers")},
    };
    return list;
}

QWidget *tileView(const Tile &tile, QuickActionsSheet *sheet)
{
    const QuickActionsSheet::Action action = tile.action;
    // Closing with a value is all a tap does. The action itself is left to whoever awaits open, so
    // it does not depend on the sheet still existing.
    auto *card = new TapFrame([sheet, action] { BottomSheet::close(sheet, QVariant::fromValue(int(action))); }, sheet);
    card->setObjectName(tile.name);
    AppStyle::mark(card, AppStyle::TapCard);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    QLabel *icon = Text::label(tile.glyph, 18, QFont::Normal, AppColors::brand, card);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    AppStyle::mark(icon, AppStyle::Tile);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Text::label(tile.title, 15, QFont::DemiBold, AppColors::darkText, card));
    texts->addWidget(Text::label(tile.subtitle, 13, QFont::Normal, AppColors::mutedText, card));
    row->addLayout(texts, 1);
    row->addWidget(Text::label(AppGlyphs::chevronRight, 20, QFont::Normal, AppColors::mutedText, card));
    return card;
}

} // namespace

// Adding an entry to tiles() is enough to get another tile, since the column is filled from that
// list.
QuickActionsSheet::QuickActionsSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("quickActionsSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(10);
    column->addWidget(Text::label(QStringLiteral("Quick Actions"), 18, QFont::Bold, AppColors::darkText, this,
                                  QStringLiteral("quickActionsTitle")));
    for (const Tile &tile : tiles())
        column->addWidget(tileView(tile, this));
    column->addStretch(1);
}

QCoro::Task<QuickActionsSheet::Action> QuickActionsSheet::open(QWidget *context)
{
    auto showing = BottomSheet::open(context, new QuickActionsSheet, {0.6, 0.4, 0.94});
    const QVariant chosen = co_await std::move(showing);
    // A sheet closed without a tile gives an invalid QVariant, which becomes None. A tile's number
    // maps back by enum position: 2 is VoiceToInvoice. Both conversions must keep using int.
    co_return chosen.isValid() ? Action(chosen.toInt()) : Action::None;
}
