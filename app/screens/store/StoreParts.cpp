/*
 * Builds the small widgets that the store screens assemble their pages from. Each function creates
 * its widgets under the given parent, so Qt's parent ownership deletes them, and returns the part
 * for the caller to place in a layout. Nothing is kept between calls; the interactive parts hold
 * copies of the callbacks they are given.
 */
#include "StoreParts.h"

#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/IconButton.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace StoreParts {

SectionCard sectionCard(QWidget *parent, const QString &title, const QString &subtitle)
{
    SectionCard card;
    card.frame = UiParts::card(parent);
    // The cast relies on UiParts::card laying its frame out with a QVBoxLayout.
    card.body = static_cast<QVBoxLayout *>(card.frame->layout());
    card.body->setSpacing(10);
    card.title = UiParts::text(title, card.frame, 13, true);
    card.title->setObjectName(QStringLiteral("sectionTitle"));
    // Added even when the title is empty, so a caller can fill it in later through card.title, as
    // the orders tab does with its count.
    card.body->addWidget(card.title);
    card.body->addWidget(UiParts::muted(subtitle, card.frame));
    return card;
}

QFrame *emptyState(QWidget *parent, const QString &icon, const QString &title, const QString &message)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("emptyState"));
    AppStyle::mark(panel, AppStyle::Hint);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 28, 24, 28);
    column->setSpacing(8);
    // A braced list is evaluated from left to right, so the labels are created in the order they
    // are stacked.
    for (QLabel *label : {UiParts::text(icon, panel, 26), UiParts::text(title, panel, 13, true), UiParts::muted(message, panel)}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    return panel;
}

QFrame *statTile(QWidget *parent, const QString &label, const QString &value, const QString &name)
{
    QFrame *tile = UiParts::card(parent);
    tile->layout()->addWidget(UiParts::muted(label, tile));
    QLabel *figure = UiParts::text(value, tile, 18, true);
    // The name goes on the figure and not on the tile, so looking it up finds the value's label.
    figure->setObjectName(name);
    tile->layout()->addWidget(figure);
    return tile;
}

QPushButton *shareButton(QWidget *parent, const QString &icon, const QString &label, const QString &tone,
                         const QString &name, std::function<void()> onTap)
{
    // The line break puts the icon above the label within one button text.
    auto *button = new QPushButton(icon + QLatin1Char('\n') + label, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    AppStyle::mark(button, AppStyle::StoreShare, tone);
    // onTap is copied into the connection, which lasts as long as the button, so whatever it
    // captures must live that long too.
    QObject::connect(button, &QPushButton::clicked, button, [onTap] { onTap(); });
    return button;
}

QLabel *tag(QWidget *parent, const QString &text, const QString &tone)
{
    auto *label = new QLabel(text, parent);
    AppStyle::mark(label, AppStyle::StoreTag, tone);
    label->setWordWrap(false);
    // Keeps the tag at the size of its text; a row with spare width would otherwise stretch it.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QWidget *searchField(QWidget *parent, const QString &hint, const QString &name, const QString &text,
                     std::function<void(const QString &)> onChange)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *field = new QLineEdit(box);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    // What the hint says is its name for assistive tools: "Search items".
    QString spoken = hint;
    // Drops all trailing dots: "Search by name, phone, status..." is announced as "Search by name,
    // phone, status".
    while (spoken.endsWith(QLatin1Char('.')))
        spoken.chop(1);
    field->setAccessibleName(spoken);
    // Set before textChanged is connected, so the starting text does not trigger onChange. The
    // orders tab depends on this, as its callback uses a title and list that do not exist yet at
    // that point.
    field->setText(text);
    AppStyle::mark(field, AppStyle::Field);
    QLabel *icon = UiParts::text(QStringLiteral("\u2315"), box, 14);
    AppStyle::mark(icon, AppStyle::Muted);
    row->addWidget(icon);
    row->addWidget(field, 1);
    QPushButton *clear = IconButton::glyphButton(AppGlyphs::close, name + QStringLiteral("Clear"), QStringLiteral("Clear"), 32, box);
    // The connection below has not seen the starting text, so the button's first visibility is set
    // by hand.
    clear->setVisible(!text.isEmpty());
    row->addWidget(clear);
    QObject::connect(field, &QLineEdit::textChanged, box, [clear, onChange](const QString &text) {
        clear->setVisible(!text.isEmpty());
        onChange(text);
    });
    // Clearing a field that holds text emits textChanged, so the handler above hides the button
    // and passes the empty text to onChange.
    QObject::connect(clear, &QPushButton::clicked, field, [field] { field->clear(); });
    return box;
}

} // namespace StoreParts
