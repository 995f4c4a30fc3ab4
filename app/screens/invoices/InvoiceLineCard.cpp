/*
 * Builds one card of the invoice editor and refills it as the line changes. The constructor lays
 * out the labels, buttons and two fields once and joins them to the card's signals; present then
 * writes a view's values into those same widgets as often as it is called. Clicks and typed
 * figures leave as signals, and the Rate, Qty, Tax Rate and Total figures change only in present.
 * Each resize runs _arrange, which turns the price row and the controls row between side by side
 * and stacked.
 */
#include "InvoiceLineCard.h"

#include "utils/NumberText.h"
#include "widgets/AppGlyphs.h"
#include "widgets/NumberField.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>

namespace {

// The sales sheet draws the card's labels and buttons by their names.
QLabel *line(const QString &objectName, QWidget *parent)
{
    // The parent owns the label, so the pointers the card keeps are never deleted by hand.
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    return label;
}

// The remove, minus and plus buttons all come from here, so the focus rule below holds for each
// click that changes the line.
QToolButton *smallButton(const QString &objectName, const QString &glyph, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(glyph);
    button->setFixedSize(32, 32);
    // Taking the focus on press makes a field being typed in give its text to its own line
    // before the click removes or moves a line, or changes the quantity the field shows.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

// The label, field and row pointers have no value until their line below has run, so nothing that
// reaches present or _arrange may move ahead of them.
InvoiceLineCard::InvoiceLineCard(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("lineCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);

    auto *top = new QHBoxLayout;
    auto *facts = new QVBoxLayout;
    facts->setSpacing(2);
    m_name = line(QStringLiteral("lineName"), this);
    m_sku = line(QStringLiteral("lineSku"), this);
    m_unit = line(QStringLiteral("lineUnit"), this);
    m_stock = line(QStringLiteral("lineStock"), this);
    m_tax = line(QStringLiteral("lineTax"), this);
    m_hsn = line(QStringLiteral("lineHsn"), this);
    // The order of this list is the order of the labels from top to bottom.
    for (QLabel *label : {m_name, m_sku, m_unit, m_stock, m_tax, m_hsn})
        facts->addWidget(label);
    top->addLayout(facts, 1);
    QToolButton *remove = smallButton(QStringLiteral("removeLine"), AppGlyphs::bin, this);
    remove->setToolTip(QStringLiteral("Remove"));
    // Signal joined to signal: the card removes nothing itself, and whoever listens decides what
    // the click does to the line.
    connect(remove, &QToolButton::clicked, this, &InvoiceLineCard::remove);
    top->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(top);

    // Starts side by side; _arrange sets the direction that fits once the card has a width.
    m_priceRow = new QBoxLayout(QBoxLayout::LeftToRight);
    auto *priceLabel = new QLabel(QStringLiteral("Entered Price"), this);
    // Sized to its text: a fixed width cut the label off with the app font.
    priceLabel->setMinimumWidth(priceLabel->sizeHint().width());
    m_price = new QLineEdit(this);
    m_price->setObjectName(QStringLiteral("priceField"));
    m_price->setPlaceholderText(QStringLiteral("Enter price"));
    NumberField::attach(m_price, QStringLiteral("Price"), TypedNumber::Kind::Money);
    auto *pricePrefix = new QLabel(QStringLiteral("\u20B9 "), this);
    auto *priceBox = new QHBoxLayout;
    priceBox->setSpacing(2);
    priceBox->addWidget(pricePrefix);
    priceBox->addWidget(m_price, 1);
    m_priceRow->addWidget(priceLabel);
    m_priceRow->addLayout(priceBox, 1);
    column->addLayout(m_priceRow);

    m_controlsRow = new QBoxLayout(QBoxLayout::LeftToRight);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    QToolButton *minus = smallButton(QStringLiteral("decreaseQty"), QStringLiteral("\u2212"), this);
    QToolButton *plus = smallButton(QStringLiteral("increaseQty"), QStringLiteral("+"), this);
    m_quantity = new QLineEdit(this);
    m_quantity->setObjectName(QStringLiteral("quantityField"));
    m_quantity->setPlaceholderText(QStringLiteral("Qty"));
    m_quantity->setFixedWidth(92);
    m_quantity->setAlignment(Qt::AlignCenter);
    NumberField::attach(m_quantity, QStringLiteral("Quantity"));
    m_unitChip = new QLabel(this);
    m_unitChip->setObjectName(QStringLiteral("unitChip"));
    // Neither button touches m_quantity. A changed quantity reaches the field and the Qty figure
    // together, through present.
    connect(minus, &QToolButton::clicked, this, &InvoiceLineCard::decrease);
    connect(plus, &QToolButton::clicked, this, &InvoiceLineCard::increase);
    controls->addWidget(minus);
    controls->addWidget(m_quantity);
    controls->addWidget(plus);
    controls->addWidget(m_unitChip);
    controls->addStretch(1);

    auto *figures = new QGridLayout;
    figures->setHorizontalSpacing(10);
    const QStringList headers{QStringLiteral("Rate"), QStringLiteral("Qty"), QStringLiteral("Tax Rate"), QStringLiteral("Total")};
    // The column here must match the one of the figure placed in row 1 below: Rate 0, Qty 1, Tax
    // Rate 2, Total 3.
    for (int i = 0; i < headers.size(); ++i) {
        auto *header = new QLabel(headers[i], this);
        header->setObjectName(QStringLiteral("lineFigureHeader"));
        figures->addWidget(header, 0, i);
    }
    m_rate = line(QStringLiteral("lineRate"), this);
    m_qtyFigure = line(QStringLiteral("lineQty"), this);
    m_taxFigure = line(QStringLiteral("lineTaxRate"), this);
    m_total = line(QStringLiteral("lineTotal"), this);
    figures->addWidget(m_rate, 1, 0);
    figures->addWidget(m_qtyFigure, 1, 1);
    figures->addWidget(m_taxFigure, 1, 2);
    figures->addWidget(m_total, 1, 3);
    // Equal stretch shares the width evenly between controls and figures while they stand side by
    // side.
    m_controlsRow->addLayout(controls, 1);
    m_controlsRow->addLayout(figures, 1);
    column->addLayout(m_controlsRow);

    // The line takes every figure the fields show as it changes; a figure it cannot take stays
    // shown, and the editor's actions refuse until it is put right.
    NumberField::follow(m_quantity, {NumberField::Need::AboveZero, [this](double quantity) { emit quantityTyped(quantity); },
                                     &InvoiceLineCard::formatQuantity});
    // The signal carries the number, so a listener has no text to parse, and formatPrice is the
    // way back from number to text.
    NumberField::follow(m_price, {NumberField::Need::Number, [this](double price) { emit priceTyped(price); },
                                  &InvoiceLineCard::formatPrice});
}

void InvoiceLineCard::present(const View &view)
{
    // The card speaks for whichever line stands at its position: another line's figures replace
    // whatever its fields held.
    const bool anotherLine = view.name != m_view.name || view.sku != m_view.sku || view.unit != m_view.unit;
    // Stored only after the comparison above: the other way round the two views would be equal and
    // anotherLine would stay false. A new card holds an empty view, so its first line with a name
    // counts as another line.
    m_view = view;
    m_name->setText(view.name);
    m_sku->setText(QStringLiteral("SKU: ") + (view.sku.isEmpty() ? QStringLiteral("\u2014") : view.sku));
    m_unit->setText(QStringLiteral("Unit: ") + view.unit);
    m_stock->setText(QStringLiteral("Available Stock: ") + NumberText::quantity(view.stock) + QLatin1Char(' ') + view.unit);
    // Without a label the row is hidden, not left blank, and value_or keeps the next line from
    // reading a value that is absent.
    m_tax->setVisible(view.taxLabel.has_value());
    m_tax->setText(QStringLiteral("Tax: ") + view.taxLabel.value_or(QString()));
    // A code made of blanks counts as missing and shows as "HSN: -".
    m_hsn->setText(QStringLiteral("HSN: ") + (view.hsnCode.trimmed().isEmpty() ? QStringLiteral("-") : view.hsnCode));
    if (anotherLine) {
        // Both names carry the item's name, so they change along with the line; a new price or
        // quantity of the same line leaves them alone.
        const QString quantityName = QStringLiteral("Quantity of ") + view.name;
        const QString priceName = QStringLiteral("Price of ") + view.name;
        m_quantity->setAccessibleName(quantityName);
        m_price->setAccessibleName(priceName);
        NumberField::setLabel(m_quantity, quantityName);
        NumberField::setLabel(m_price, priceName);
    }
    // The last argument tells the field whether what it holds belongs to the line now shown or to
    // the one before it.
    NumberField::show(m_quantity, view.quantity, anotherLine);
    NumberField::show(m_price, view.price, anotherLine);
    m_unitChip->setText(view.unit);
    m_rate->setText(view.rateText);
    m_qtyFigure->setText(NumberText::quantity(view.quantity) + QLatin1Char(' ') + view.unit);
    m_taxFigure->setText(view.lineTaxLabel);
    m_total->setText(view.totalText);
}

// The Qty figure in present uses the same NumberText call, so field and figure write a quantity
// alike.
QString InvoiceLineCard::formatQuantity(double value)
{
    return NumberText::quantity(value);
}

// Whole amounts drop the decimals and others get two: 250 gives "250", 99.5 gives "99.50", and
// 99.999, which is not whole, rounds to "100.00".
QString InvoiceLineCard::formatPrice(double value)
{
    if (value == std::round(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 2);
}

void InvoiceLineCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    _arrange();
}

void InvoiceLineCard::_arrange()
{
    // Exactly narrowWidth still counts as wide: 360 puts the parts side by side, 359 stacks them.
    // One direction serves both rows, so they turn together.
    const QBoxLayout::Direction direction = width() >= narrowWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_priceRow->direction() != direction)
        m_priceRow->setDirection(direction);
    if (m_controlsRow->direction() != direction)
        m_controlsRow->setDirection(direction);
}
