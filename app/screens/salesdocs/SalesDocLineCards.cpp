/*
 * Builds the two kinds of card as plain Qt widgets and passes each control's effect back to the
 * caller through the callbacks in Actions. The cards keep no reference to the line: its values are
 * turned into text when the card is built, so a later change shows only after refresh or on a new
 * card. inPlaceCard names its quantity field and amount label, and refresh finds them again by
 * those names, so the two functions must agree on them. sheetCard uses neither name and prints the
 * total it is handed instead of working one out.
 */
#include "SalesDocLineCards.h"

#include "utils/CurrencyFormat.h"
#include "utils/NumberText.h"
#include "widgets/NumberField.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace SalesDocLineCards {

namespace {

// The connection copies `press` and uses the card as its context object, so it ends when the card
// is destroyed. An empty std::function would throw std::bad_function_call on the click, so the
// caller must fill the actions its kind of card uses: edit and remove for sheetCard; remove,
// raise, lower and both setters for inPlaceCard.
QPushButton *button(QFrame *card, const QString &glyph, const QString &name, const QString &tip,
                    const std::function<void()> &press)
{
    auto *pressed = new QPushButton(glyph, card);
    pressed->setObjectName(name);
    if (!tip.isEmpty())
        pressed->setToolTip(tip);
    QObject::connect(pressed, &QPushButton::clicked, card, press);
    return pressed;
}

// A line's number field: the line takes each figure it shows as it is typed (NumberField).
QLineEdit *numberField(QWidget *card, const QString &name, const QString &label, TypedNumber::Kind kind,
                       NumberField::Owner owner, double value)
{
    auto *field = new QLineEdit(card);
    field->setObjectName(name);
    field->setAccessibleName(label);
    // The field is attached and given its owner before the first figure is shown, so that figure
    // already goes through NumberField like later ones.
    NumberField::attach(field, label, kind);
    NumberField::follow(field, std::move(owner));
    NumberField::show(field, value, true);
    return field;
}

QVBoxLayout *column(QFrame *card)
{
    // The cast is unchecked: it relies on UiParts::card giving its frame a QVBoxLayout. Another
    // layout type there would make each use of this undefined behaviour.
    return static_cast<QVBoxLayout *>(card->layout());
}

} // namespace

QString price(double value)
{
    if (value == std::round(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 2);
}

// The total comes from the caller and is not compared with price × quantity here. The rate adds
// its name to the price line and changes no figure.
QFrame *sheetCard(QWidget *host, const BillItem &line, const std::optional<TaxRate> &rate, double total,
                  const Actions &actions)
{
    QFrame *card = UiParts::card(host);
    card->setObjectName(QStringLiteral("lineCard"));
    auto *top = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->addWidget(UiParts::text(line.item.name, card, 10, true));
    // With SKU "A1" and unit "pcs" this reads "A1 • pcs"; without a SKU it is the unit alone, so
    // no stray bullet is left in front.
    const QString meta =
        line.item.sku.isEmpty() ? line.item.unitOfMeasure : line.item.sku + QStringLiteral(" • ") + line.item.unitOfMeasure;
    names->addWidget(UiParts::muted(meta, card));
    top->addLayout(names, 1);
    top->addWidget(button(card, QStringLiteral("✎"), QStringLiteral("editLineButton"), QStringLiteral("Edit item"), actions.edit));
    top->addWidget(
        button(card, QStringLiteral("✕"), QStringLiteral("removeLineButton"), QStringLiteral("Remove item"), actions.remove));
    column(card)->addLayout(top);
    auto *bottom = new QHBoxLayout;
    QString priceLine = CurrencyFormat::format(line.price) + QStringLiteral(" × ") + NumberText::quantity(line.quantity);
    if (rate)
        priceLine += QStringLiteral("  •  ") + rate->name;
    QLabel *shownPrice = UiParts::text(priceLine, card, 9);
    shownPrice->setObjectName(QStringLiteral("linePriceText"));
    bottom->addWidget(shownPrice, 1);
    QLabel *shownTotal = UiParts::text(CurrencyFormat::format(total), card, 10, true);
    shownTotal->setObjectName(QStringLiteral("lineTotalText"));
    bottom->addWidget(shownTotal);
    column(card)->addLayout(bottom);
    return card;
}

// Both number fields report through the setters while the buttons call lower and raise. Nothing
// here changes the line or the amount label after building, so the owner of the line updates it
// and then calls refresh.
QFrame *inPlaceCard(QWidget *host, const BillItem &line, const Actions &actions)
{
    QFrame *card = UiParts::card(host);
    card->setObjectName(QStringLiteral("orderLineCard"));
    const QString unit = line.item.unitOfMeasure;
    auto *top = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->addWidget(UiParts::text(line.item.name, card, 10, true));
    names->addWidget(UiParts::muted(QStringLiteral("SKU: ") + (line.item.sku.isEmpty() ? QStringLiteral("—") : line.item.sku)
                                        + QStringLiteral("  Unit: ") + unit + QStringLiteral("  Available Stock: ")
                                        + NumberText::quantity(line.item.stock) + QLatin1Char(' ') + unit,
                                    card));
    top->addLayout(names, 1);
    top->addWidget(
        button(card, QStringLiteral("🗑"), QStringLiteral("removeLineButton"), QStringLiteral("Remove item"), actions.remove));
    column(card)->addLayout(top);
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(UiParts::text(QStringLiteral("Unit Price"), card, 9, true));
    priceRow->addWidget(UiParts::text(QStringLiteral("₹ "), card, 10));
    // The braces fill NumberField::Owner: what the field needs, the setter that takes the figure,
    // and the function that turns a figure into text. Here `&price` is this namespace's own
    // formatter; the quantity field below passes NumberText::quantity and asks for a figure above
    // zero.
    QLineEdit *priceField = numberField(card, QStringLiteral("priceField"), QStringLiteral("Unit Price of ") + line.item.name,
                                        TypedNumber::Kind::Money, {NumberField::Need::Number, actions.setPrice, &price},
                                        line.price);
    priceField->setPlaceholderText(QStringLiteral("Enter price"));
    priceRow->addWidget(priceField, 1);
    column(card)->addLayout(priceRow);
    auto *qtyRow = new QHBoxLayout;
    qtyRow->addWidget(button(card, QStringLiteral("−"), QStringLiteral("minusButton"), QString(), actions.lower));
    QLineEdit *qty = numberField(card, QStringLiteral("qtyField"), QStringLiteral("Quantity of ") + line.item.name,
                                 TypedNumber::Kind::Decimal,
                                 {NumberField::Need::AboveZero, actions.setQuantity, &NumberText::quantity}, line.quantity);
    qty->setPlaceholderText(QStringLiteral("Qty"));
    qty->setAlignment(Qt::AlignCenter);
    qty->setFixedWidth(92);
    qtyRow->addWidget(qty);
    qtyRow->addWidget(button(card, QStringLiteral("+"), QStringLiteral("plusButton"), QString(), actions.raise));
    qtyRow->addWidget(UiParts::text(unit, card, 9));
    qtyRow->addStretch();
    // Price times quantity with no tax added: 12.5 × 4 shows 50. refresh repeats this formula, so
    // a change to one belongs in the other as well.
    QLabel *amount = UiParts::text(CurrencyFormat::format(line.price * line.quantity), card, 10, true);
    amount->setObjectName(QStringLiteral("lineAmount"));
    amount->setWordWrap(false);
    qtyRow->addWidget(amount);
    column(card)->addLayout(qtyRow);
    return card;
}

// Updates the amount and the quantity; the price field, name and stock text stay as they were
// built. findChild searches all descendants and gives null when nothing matches, so a card without
// these names, such as one from sheetCard, is left unchanged.
void refresh(QWidget *card, const BillItem &line)
{
    if (auto *amount = card->findChild<QLabel *>(QStringLiteral("lineAmount")))
        amount->setText(CurrencyFormat::format(line.price * line.quantity));
    if (auto *qty = card->findChild<QLineEdit *>(QStringLiteral("qtyField")))
        NumberField::show(qty, line.quantity);
}

} // namespace SalesDocLineCards
