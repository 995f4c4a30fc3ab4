/*
 * Draws one line of a sale or a purchase and reports what the user does to it through signals. The
 * constructor builds the rows from top to bottom, and the kind given there decides which widgets
 * exist; pointers to parts that a kind lacks stay null. From then on present() writes each new
 * View into the labels and fields, while typed figures leave through NumberField::follow and
 * clicks leave as signals. Every resize ends in _arrange(), which turns the labelled rows between
 * side by side and stacked.
 */
#include "DocumentLineCard.h"

#include "theme/AppStyle.h"
#include "utils/NumberText.h"
#include "widgets/AppGlyphs.h"
#include "widgets/FormFields.h"
#include "widgets/HeldChoice.h"
#include "widgets/IconButton.h"
#include "widgets/NumberField.h"
#include "widgets/UiParts.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

namespace {

// How each kind of card is spaced; -1 takes the spacing of the layout around.
struct Spacing {
    QMargins margins;
    int spacing;
    int factSpacing;
    int priceSpacing;
    int controlsSpacing;
};

const Spacing &spacingOf(DocumentLineCard::Kind kind)
{
    // The statics outlive the call, so the constructor and the row builders can use the returned
    // reference freely. A -1 reaches setSpacing() as it is, and Qt then falls back to the
    // inherited spacing.
    static const Spacing sale{{14, 12, 14, 12}, 4, 2, 2, 6};
    static const Spacing purchase{{16, 14, 16, 14}, 8, -1, -1, -1};
    return kind == DocumentLineCard::Kind::Sale ? sale : purchase;
}

// A sale card's labels are drawn by the sales sheet by their names.
QLabel *named(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    return label;
}

// Makes the buttons of a sale card only; a purchase card gets its own from
// IconButton::glyphButton().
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

DocumentLineCard::DocumentLineCard(Kind kind, QWidget *parent) : QFrame(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("lineCard"));
    if (kind == Kind::Sale)
        setProperty("kind", QStringLiteral("sale"));
    else
        AppStyle::mark(this, AppStyle::Card);
    const Spacing &spacing = spacingOf(kind);
    // Installed as the card's layout before the builders run, because each of them casts layout()
    // back to a QVBoxLayout to append its row. Another type of layout here would break those
    // casts.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(spacing.margins);
    column->setSpacing(spacing.spacing);
    // The order of these calls is the order of the rows on the card. It also sets the keyboard
    // order, since widgets join the focus chain as they are created.
    _buildHead();
    _buildPriceRow();
    if (kind == Kind::Purchase)
        _buildPricingRow();
    _buildControlsRow();

    // The line takes every figure the fields show as it changes; a figure it cannot take stays
    // shown, and the editor's actions refuse until it is put right.
    NumberField::follow(m_quantity, {NumberField::Need::AboveZero, [this](double quantity) { emit quantityTyped(quantity); },
                                     &DocumentLineCard::formatQuantity});
    // The price only has to be a number, whereas the quantity has to be above zero.
    NumberField::follow(m_price, {NumberField::Need::Number, [this](double price) { emit priceTyped(price); },
                                  &DocumentLineCard::formatPrice});
}

QLabel *DocumentLineCard::_fact(const QString &objectName)
{
    // A purchase card wraps its facts, one a line, so a narrow card breaks none mid-fact.
    QLabel *label = m_kind == Kind::Sale ? named(objectName, this) : UiParts::muted({}, this);
    // UiParts::muted() is given no name, so it is set here; for a sale label this repeats what
    // named() has done.
    label->setObjectName(objectName);
    return label;
}

void DocumentLineCard::_buildHead()
{
    auto *top = new QHBoxLayout;
    auto *facts = new QVBoxLayout;
    facts->setSpacing(spacingOf(m_kind).factSpacing);
    m_name = m_kind == Kind::Sale ? named(QStringLiteral("lineName"), this) : UiParts::text({}, this, 11, true);
    m_name->setObjectName(QStringLiteral("lineName"));
    m_sku = _fact(QStringLiteral("lineSku"));
    m_unit = _fact(QStringLiteral("lineUnit"));
    m_stock = _fact(QStringLiteral("lineStock"));
    m_tax = _fact(QStringLiteral("lineTax"));
    for (QLabel *label : {m_name, m_sku, m_unit, m_stock, m_tax})
        facts->addWidget(label);
    // A purchase card leaves m_hsn null, and present() tests the pointer rather than the kind.
    if (m_kind == Kind::Sale) {
        m_hsn = _fact(QStringLiteral("lineHsn"));
        facts->addWidget(m_hsn);
    }
    top->addLayout(facts, 1);
    QAbstractButton *remove = _removeButton();
    connect(remove, &QAbstractButton::clicked, this, &DocumentLineCard::remove);
    top->addWidget(remove, 0, Qt::AlignTop);
    static_cast<QVBoxLayout *>(layout())->addLayout(top);
}

void DocumentLineCard::_buildPriceRow()
{
    QBoxLayout *row = _switchingRow();
    const bool sale = m_kind == Kind::Sale;
    QLabel *label = sale ? new QLabel(QStringLiteral("Entered Price"), this) : FormFields::fieldLabel(QStringLiteral("Purchase Rate"));
    label->setObjectName(QStringLiteral("priceLabel"));
    // Sized to its text: a fixed width cut the label off with the app font.
    if (sale)
        label->setMinimumWidth(label->sizeHint().width());
    // Each kind keeps the order its children always had, which assistive tools read them in:
    // a sale card's field before its "₹", a purchase card's "₹" first.
    QLabel *symbol = sale ? nullptr : UiParts::text(QStringLiteral("₹ "), this, 10, true);
    m_price = new QLineEdit(this);
    m_price->setObjectName(QStringLiteral("priceField"));
    m_price->setPlaceholderText(sale ? QStringLiteral("Enter price") : QStringLiteral("Enter rate"));
    NumberField::attach(m_price, sale ? QStringLiteral("Price") : QStringLiteral("Rate"), TypedNumber::Kind::Money);
    if (sale)
        symbol = new QLabel(QStringLiteral("\u20B9 "), this);
    else
        m_price->setMaximumWidth(160);
    auto *box = new QHBoxLayout;
    box->setSpacing(spacingOf(m_kind).priceSpacing);
    // Both kinds show the symbol before the field; only the order of creation above differs.
    box->addWidget(symbol);
    box->addWidget(m_price, sale ? 1 : 0);
    if (!sale)
        box->addStretch();
    row->addWidget(label);
    row->addLayout(box, 1);
    // Joining the card's layout makes the card the parent of the row's widgets, including the
    // purchase label, for which fieldLabel() was passed no parent.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

void DocumentLineCard::_buildPricingRow()
{
    QBoxLayout *row = _switchingRow();
    m_pricingLabel = FormFields::fieldLabel(QStringLiteral("Price Type"));
    m_pricingLabel->setObjectName(QStringLiteral("priceTypeLabel"));
    row->addWidget(m_pricingLabel);
    auto *options = new QHBoxLayout;
    for (const auto &[label, value] : {std::pair{QStringLiteral("Inclusive"), QStringLiteral("inclusive")},
                                       std::pair{QStringLiteral("Exclusive"), QStringLiteral("exclusive")}}) {
        auto *option = new QPushButton(label, this);
        option->setObjectName(QStringLiteral("pricing:") + value);
        AppStyle::mark(option, AppStyle::PriceTypeChoice);
        // The callback stores nothing and only emits the mode. The options are marked in
        // present(), from the pricingMode of the View it is given.
        HeldChoice::hold(option, false, [this, value](bool) { emit pricingChosen(value); });
        options->addWidget(option);
        (value == QLatin1String("inclusive") ? m_inclusive : m_exclusive) = option;
    }
    options->addStretch();
    row->addLayout(options, 1);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

void DocumentLineCard::_buildControlsRow()
{
    QBoxLayout *row = _switchingRow();
    const bool sale = m_kind == Kind::Sale;
    auto *controls = new QHBoxLayout;
    controls->setSpacing(spacingOf(m_kind).controlsSpacing);
    QAbstractButton *minus = _stepButton(QStringLiteral("decreaseQty"), QStringLiteral("minusButton"), QStringLiteral("\u2212"));
    // Each kind keeps the keyboard order its editor always had.
    QAbstractButton *plus = sale ? _stepButton(QStringLiteral("increaseQty"), {}, QStringLiteral("+")) : nullptr;
    // Where this stands among the three creations sets the keyboard order: minus, plus, quantity
    // on a sale card, and minus, quantity, plus on a purchase card. On screen both kinds show
    // minus, quantity, plus, because the layout is filled separately below.
    m_quantity = new QLineEdit(this);
    m_quantity->setObjectName(QStringLiteral("quantityField"));
    m_quantity->setPlaceholderText(QStringLiteral("Qty"));
    m_quantity->setFixedWidth(sale ? 92 : 90);
    m_quantity->setAlignment(Qt::AlignCenter);
    NumberField::attach(m_quantity, QStringLiteral("Quantity"));
    if (!sale)
        plus = _stepButton({}, QStringLiteral("plusButton"), QStringLiteral("+"));
    m_unitChip = sale ? named(QStringLiteral("unitChip"), this) : UiParts::muted({}, this);
    connect(minus, &QAbstractButton::clicked, this, &DocumentLineCard::decrease);
    connect(plus, &QAbstractButton::clicked, this, &DocumentLineCard::increase);
    controls->addWidget(minus);
    controls->addWidget(m_quantity);
    controls->addWidget(plus);
    controls->addWidget(m_unitChip);
    controls->addStretch(sale ? 1 : 0);
    row->addLayout(controls, 1);
    // A purchase card is finished here, with its total beside the controls. Its m_rate,
    // m_qtyFigure and m_taxFigure stay null, which is why present() returns before it reaches
    // them.
    if (!sale) {
        m_total = UiParts::text({}, this, 12, true);
        m_total->setObjectName(QStringLiteral("lineTotal"));
        row->addWidget(m_total);
        static_cast<QVBoxLayout *>(layout())->addLayout(row);
        return;
    }
    auto *figures = new QGridLayout;
    figures->setHorizontalSpacing(10);
    // Header i goes to column i of the grid, and the figures below are placed by the same column
    // numbers, so a change of order here has to be made there too.
    const QStringList headers{QStringLiteral("Rate"), QStringLiteral("Qty"), QStringLiteral("Tax Rate"), QStringLiteral("Total")};
    for (int i = 0; i < headers.size(); ++i) {
        auto *header = new QLabel(headers[i], this);
        header->setObjectName(QStringLiteral("lineFigureHeader"));
        figures->addWidget(header, 0, i);
    }
    m_rate = named(QStringLiteral("lineRate"), this);
    m_qtyFigure = named(QStringLiteral("lineQty"), this);
    m_taxFigure = named(QStringLiteral("lineTaxRate"), this);
    m_total = named(QStringLiteral("lineTotal"), this);
    figures->addWidget(m_rate, 1, 0);
    figures->addWidget(m_qtyFigure, 1, 1);
    figures->addWidget(m_taxFigure, 1, 2);
    figures->addWidget(m_total, 1, 3);
    row->addLayout(figures, 1);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

// A sale card's remove is a small square drawn by the sales sheet by its name; a purchase
// card's a red bin.
QAbstractButton *DocumentLineCard::_removeButton()
{
    if (m_kind == Kind::Sale) {
        QToolButton *button = smallButton(QStringLiteral("removeLine"), AppGlyphs::bin, this);
        button->setToolTip(QStringLiteral("Remove"));
        return button;
    }
    QPushButton *button = IconButton::glyphButton(QStringLiteral("🗑"), QStringLiteral("removeLineButton"),
                                                  QStringLiteral("Remove"), 36, this);
    AppStyle::mark(button, AppStyle::DeleteGlyph);
    return button;
}

// A quantity step: a sale card's small square by its name, a purchase card's outlined button.
QAbstractButton *DocumentLineCard::_stepButton(const QString &saleName, const QString &purchaseName, const QString &glyph)
{
    // Each kind reads just one of the two names, so a caller that already knows the kind can leave
    // the other empty.
    if (m_kind == Kind::Sale)
        return smallButton(saleName, glyph, this);
    QPushButton *button = IconButton::glyphButton(glyph, purchaseName, {}, 34, this);
    AppStyle::mark(button, AppStyle::OutlinedButton);
    return button;
}

// A row that stacks when the card is narrow.
QBoxLayout *DocumentLineCard::_switchingRow()
{
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight);
    // The list only lets _arrange() find the row again; the row belongs to the card's layout once
    // the calling builder has added it. The head is a plain QHBoxLayout outside this list and so
    // never stacks.
    m_rows.append(row);
    return row;
}

void DocumentLineCard::present(const View &view)
{
    // The card speaks for whichever line stands at its position: another line's figures replace
    // whatever its fields held.
    const bool anotherLine = view.name != m_view.name || view.sku != m_view.sku || view.unit != m_view.unit;
    const bool sale = m_kind == Kind::Sale;
    // Stored only after the comparison above, which needs the previous View. Name, SKU and unit
    // are what tell lines apart, so a change of price, quantity or stock alone still counts as the
    // same line. The first View is compared with an empty one, so any line with a name counts as
    // another line and gives the fields their labels.
    m_view = view;
    m_name->setText(view.name);
    m_sku->setText(QStringLiteral("SKU: ") + (view.sku.isEmpty() ? QStringLiteral("\u2014") : view.sku));
    m_unit->setText(QStringLiteral("Unit: ") + view.unit);
    m_stock->setText((sale ? QStringLiteral("Available Stock: ") : QStringLiteral("Current Stock: "))
                     + NumberText::quantity(view.stock) + QLatin1Char(' ') + view.unit);
    // Without a tax label the whole text is hidden, and the fallback below keeps the empty
    // optional from being read.
    m_tax->setVisible(view.taxLabel.has_value());
    m_tax->setText(QStringLiteral("Tax: ") + view.taxLabel.value_or(QString()));
    // A code of nothing but spaces counts as missing and shows "-"; any other code is shown as it
    // came, without trimming.
    if (m_hsn)
        m_hsn->setText(QStringLiteral("HSN: ") + (view.hsnCode.trimmed().isEmpty() ? QStringLiteral("-") : view.hsnCode));
    if (anotherLine) {
        // Every card has the same two fields, so the item's name goes into their labels to tell
        // them apart for assistive tools. That makes the labels out of date as soon as another
        // line takes this position.
        const QString quantityName = QStringLiteral("Quantity of ") + view.name;
        const QString priceName = (sale ? QStringLiteral("Price of ") : QStringLiteral("Rate of ")) + view.name;
        m_quantity->setAccessibleName(quantityName);
        m_price->setAccessibleName(priceName);
        NumberField::setLabel(m_quantity, quantityName);
        NumberField::setLabel(m_price, priceName);
    }
    // The flag is false when the same line is shown again, so that a refresh of its figures does
    // not count as a reason to replace what is being typed.
    NumberField::show(m_quantity, view.quantity, anotherLine);
    NumberField::show(m_price, view.price, anotherLine);
    m_unitChip->setText(view.unit);
    m_total->setText(view.totalText);
    // Null on a sale card, which has no price type row.
    if (m_pricingLabel) {
        // Case and outer spaces are ignored, so " Exclusive " marks Exclusive. Any other text, an
        // empty one included, marks Inclusive. With no mode at all the three parts are hidden,
        // though the options are still set underneath.
        const bool exclusive = view.pricingMode.value_or(QString()).trimmed().toLower() == QLatin1String("exclusive");
        for (QWidget *part : {static_cast<QWidget *>(m_pricingLabel), static_cast<QWidget *>(m_inclusive),
                              static_cast<QWidget *>(m_exclusive)})
            part->setVisible(view.pricingMode.has_value());
        HeldChoice::show(m_inclusive, !exclusive);
        HeldChoice::show(m_exclusive, exclusive);
    }
    if (!sale)
        return;
    m_rate->setText(view.rateText);
    m_qtyFigure->setText(NumberText::quantity(view.quantity) + QLatin1Char(' ') + view.unit);
    m_taxFigure->setText(view.lineTaxLabel);
}

QString DocumentLineCard::formatQuantity(double value)
{
    return NumberText::quantity(value);
}

QString DocumentLineCard::formatPrice(double value)
{
    // Whole prices lose their decimals and others get two: 120.0 gives "120" and 99.5 gives
    // "99.50". The test is on the exact value, so 119.999 is not whole and gives "120.00".
    if (value == std::round(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 2);
}

void DocumentLineCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    _arrange();
}

void DocumentLineCard::_arrange()
{
    // Before the first layout pass the card has no width of its own yet.
    const int known = width() > 0 && testAttribute(Qt::WA_Resized) ? width() : narrowWidth;
    // A card without a width yet counts as 360 wide and starts side by side. The limit itself
    // belongs to the wide form: 360 keeps the rows side by side and 359 stacks them.
    const QBoxLayout::Direction direction = known >= narrowWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    for (QBoxLayout *row : std::as_const(m_rows))
        if (row->direction() != direction)
            row->setDirection(direction);
}
