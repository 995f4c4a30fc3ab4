#include "CreateOrderScreen.h"

#include "OrderTexts.h"
#include "screens/salesdocs/SalesDocCustomerFields.h"
#include "screens/salesdocs/SalesDocLines.h"
#include "screens/salesdocs/SalesDocSearch.h"
#include "screens/salesdocs/SalesDocSummary.h"
#include "widgets/UiParts.h"
#include "services/items/ItemService.h"
#include "services/orders/OrderService.h"
#include "services/parties/CustomerService.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "utils/TaxSplit.h"
#include "widgets/ActionRunner.h"
#include "widgets/EditorFrame.h"
#include "widgets/FormFields.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/PrimaryButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A line's number field: the line takes each figure it shows as it is typed (NumberField).
QLineEdit *lineNumberField(QWidget *card, const QString &name, const QString &label, TypedNumber::Kind kind,
                           NumberField::Owner owner, double value)
{
    auto *field = new QLineEdit(card);
    field->setObjectName(name);
    field->setAccessibleName(label);
    NumberField::attach(field, label, kind);
    NumberField::follow(field, std::move(owner));
    NumberField::show(field, value, true);
    return field;
}

QString itemSuggestionText(const Item &item)
{
    return item.name + QStringLiteral("\nSKU: ") + (item.sku.isEmpty() ? QStringLiteral("—") : item.sku)
           + QStringLiteral("  Unit: ") + item.unitOfMeasure + QStringLiteral("  Stock: ") + OrderTexts::quantity(item.stock)
           + QLatin1Char(' ') + item.unitOfMeasure + QStringLiteral("  Price: ") + CurrencyFormat::format(item.sellPrice);
}

} // namespace

CreateOrderScreen::CreateOrderScreen(QWidget *parent)
    : SalesDocEditor(QStringLiteral("createOrderScreen"), QStringLiteral("Create Order"), parent)
{
    m_runner->setFailureText([](std::exception_ptr failure) {
        return QStringLiteral("Failed to create order: ") + ErrorText::of(failure);
    });
    // The editing constructor sets the order after this one ran: start afterwards.
    QTimer::singleShot(0, this, [this] { _initializeScreen(); });
}

CreateOrderScreen::CreateOrderScreen(SalesOrder order, QList<SalesOrderItem> items, QWidget *parent)
    : CreateOrderScreen(parent)
{
    m_order = std::move(order);
    m_storedItems = std::move(items);
}

void CreateOrderScreen::_initializeScreen()
{
    using Lists = std::pair<QList<Item>, QList<Customer>>;
    const bool edit = _isEditMode();
    m_frame->setTitle(edit ? QStringLiteral("Edit Order") : QStringLiteral("Create Order"));
    _buildForm();
    // A failed load shows the frame's failure page, whose Retry loads again.
    // Only what the stored order names: its lines' items and its customer.
    QList<qint64> ids;
    for (const SalesOrderItem &stored : m_storedItems) {
        if (stored.itemId && !ids.contains(*stored.itemId))
            ids.append(*stored.itemId);
    }
    const std::optional<qint64> customerId = edit ? m_order->customerId : std::nullopt;
    m_frame->load(
        [ids, customerId]() -> QCoro::Task<Lists> {
            Lists lists;
            if (!ids.isEmpty()) {
                auto reading = ItemService::getItemsByIds(ids);
                lists.first = co_await std::move(reading);
            }
            if (customerId) {
                auto reading = CustomerService::getCustomerById(*customerId);
                const std::optional<Customer> customer = co_await std::move(reading);
                if (customer && !customer->isArchived)
                    lists.second.append(*customer);
            }
            co_return lists;
        },
        [this](Lists lists) {
            m_items = lists.first;
            m_customers = lists.second;
            if (_isEditMode())
                _prefill();
            m_loading = false;
            _rebuild();
            m_frame->markClean();
        });
}

void CreateOrderScreen::_prefill()
{
    const SalesOrder &order = *m_order;
    m_customer->fill(order.customerName, order.customerPhone, order.customerAddress, order.customerTaxId,
                     order.customerState);
    m_note->setPlainText(order.note);
    for (const SalesOrderItem &stored : m_storedItems) {
        BillItem line;
        bool found = false;
        for (const Item &item : m_items) {
            if (stored.itemId && item.id == stored.itemId) {
                line.item = item;
                found = true;
                break;
            }
        }
        if (!found) {
            line.item.id = stored.itemId;
            line.item.name = stored.itemName;
            line.item.sku = stored.sku;
            line.item.unitOfMeasure = stored.unitOfMeasure;
            line.item.sellPrice = stored.unitPrice;
        }
        line.quantity = stored.quantity;
        line.price = stored.unitPrice;
        line.pricingMode = line.item.pricingMode;
        m_lines.append(line);
    }
    m_customer->link(m_customers, order.customerId);
}

QString CreateOrderScreen::_formText() const
{
    using UnsavedChanges::textOf;
    QStringList parts = m_customer->formParts();
    parts << textOf(m_note);
    for (const BillItem &line : m_lines)
        parts << QStringLiteral("%1|%2|%3")
                     .arg(line.item.id ? QString::number(*line.item.id) : line.item.name)
                     .arg(line.quantity, 0, 'g', 17)
                     .arg(line.price, 0, 'g', 17);
    return parts.join(QChar(0x1F));
}

void CreateOrderScreen::_buildForm()
{
    const bool edit = _isEditMode();
    QWidget *body = m_frame->body()->parentWidget();
    m_frame->body()->addWidget(
        UiParts::muted(edit ? QStringLiteral("Update customer, items, rates, and quantities before the order is invoiced.")
                            : QStringLiteral("Select customer, add items, set rates and quantities. Convert to invoice later."),
                       body));

    QVBoxLayout *customer = m_frame->addSection(QStringLiteral("Customer Details"));
    m_customer = new SalesDocCustomerFields(
        body, m_runner,
        {QStringLiteral("Enter or search customer name"), QStringLiteral("Phone Number"),
         QStringLiteral("Enter customer address"), QStringLiteral("Select customer state"), true},
        {6, [](const Customer &found) {
             return found.phone.trimmed().isEmpty() ? found.name : found.name + QLatin1Char('\n') + found.phone;
         },
         QStringLiteral("customerSuggestion"), QString()});
    m_customer->addNameTo(customer);
    m_linked = UiParts::text(QStringLiteral("Selected customer linked successfully."), body, 9, false, QStringLiteral("#1F7A3A"));
    m_linked->setObjectName(QStringLiteral("customerLinked"));
    m_linked->hide();
    customer->addWidget(m_linked);
    m_customer->addDetailsTo(customer);
    m_customer->setOnTyped([this] { m_linked->hide(); });
    m_customer->setOnPicked([this] { m_linked->show(); });

    QVBoxLayout *add = m_frame->addSection(QStringLiteral("Add Items"));
    add->addWidget(FormFields::fieldLabel(QStringLiteral("Search Item")));
    auto *searchRow = new QHBoxLayout;
    _makeItemSearch(QStringLiteral("Search by item name, SKU, barcode, category"),
                    {6, &itemSuggestionText, QStringLiteral("itemSuggestion"), QString()});
    searchRow->addWidget(m_itemSearch, 1);
    searchRow->addWidget(_makeScanButton(body));
    add->addLayout(searchRow);
    add->addWidget(m_itemSuggestions->parentWidget());
    _searchServer(300);

    QVBoxLayout *lines = m_frame->addSection(QStringLiteral("Order Items"));
    auto *cards = new QWidget(body);
    cards->setObjectName(QStringLiteral("orderLineCards"));
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(cards);

    QVBoxLayout *note = m_frame->addSection(QStringLiteral("Order Note"));
    note->addWidget(FormFields::fieldLabel(QStringLiteral("Note (optional)")));
    m_note = new QPlainTextEdit(body);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setAccessibleName(QStringLiteral("Note"));
    m_note->setPlaceholderText(QStringLiteral("Add any note for this order"));
    m_note->setFixedHeight(80);
    note->addWidget(m_note);

    QVBoxLayout *summary = m_frame->addSection(QStringLiteral("Summary"));
    QWidget *summaryCard = summary->parentWidget();
    auto addRow = [&](const QString &label, const QString &name, bool strong) {
        return SalesDocSummary::addRow(summary, summaryCard, label, name, strong);
    };
    m_totalItems = addRow(QStringLiteral("Total Items"), QStringLiteral("totalItems"), false);
    m_totalQuantity = addRow(QStringLiteral("Total Quantity"), QStringLiteral("totalQuantity"), false);
    summary->addWidget(UiParts::divider(summaryCard));
    m_orderTotal = addRow(QStringLiteral("Order Total"), QStringLiteral("orderTotal"), true);

    m_save = m_frame->addSaveButton(edit ? QStringLiteral("Update Order") : QStringLiteral("Create Order"), QStringLiteral("🛒"),
                                    [this] { _saveOrder(); });
    m_save->setObjectName(QStringLiteral("saveOrderButton"));
    m_frame->body()->addStretch();
    m_frame->guard([this] { return _formText(); });
}

// As the order is stored: each line to the paisa, then their sum.
double CreateOrderScreen::_orderTotal() const
{
    qint64 paise = 0;
    for (const BillItem &line : m_lines)
        paise += qRound64(TaxSplit::toPaisa(TaxSplit::toPaisa(line.price) * line.quantity) * 100);
    return double(paise) / 100;
}

void CreateOrderScreen::_addItem(const Item &item)
{
    SalesDocLines::addOrRaise(m_lines, item);
    _clearItemSearch();
    _rebuild();
}

void CreateOrderScreen::_increaseQty(int index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines[index].quantity += 1;
    _rebuild();
}

void CreateOrderScreen::_decreaseQty(int index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    if (m_lines[index].quantity - 1 > 0)
        m_lines[index].quantity -= 1;
    _rebuild();
}

void CreateOrderScreen::_updateQuantity(int index, double value)
{
    if (index < 0 || index >= m_lines.size() || !(value > 0))
        return;
    m_lines[index].quantity = value;
    _rebuild();
}

void CreateOrderScreen::_updatePrice(int index, double value)
{
    if (index < 0 || index >= m_lines.size() || !(value >= 0))
        return;
    m_lines[index].price = value;
    _rebuild();
}

void CreateOrderScreen::_removeBillItem(int index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    // Every card after the removed one now stands for another line: build them afresh.
    if (m_cards)
        UiParts::clear(m_cards);
    _rebuild();
}

void CreateOrderScreen::_rebuild()
{
    if (!m_cards)
        return;
    double quantity = 0;
    for (const BillItem &line : m_lines)
        quantity += line.quantity;
    m_totalItems->setText(QString::number(m_lines.size()));
    m_totalQuantity->setText(OrderTexts::quantity(quantity));
    m_orderTotal->setText(CurrencyFormat::format(_orderTotal()));

    // Cards are rebuilt only when lines come or go, so a field being typed in keeps its focus.
    QList<QWidget *> existing;
    for (int i = 0; i < m_cards->count(); ++i) {
        if (QWidget *widget = m_cards->itemAt(i)->widget(); widget && widget->objectName() == QLatin1String("orderLineCard"))
            existing << widget;
    }
    if (existing.size() == m_lines.size() && !m_lines.isEmpty()) {
        for (int i = 0; i < m_lines.size(); ++i) {
            QWidget *card = existing[i];
            if (auto *amount = card->findChild<QLabel *>(QStringLiteral("lineAmount")))
                amount->setText(CurrencyFormat::format(m_lines[i].price * m_lines[i].quantity));
            if (auto *qty = card->findChild<QLineEdit *>(QStringLiteral("qtyField")))
                NumberField::show(qty, m_lines[i].quantity);
        }
        return;
    }
    UiParts::clear(m_cards);
    QWidget *host = m_cards->parentWidget();
    if (m_lines.isEmpty()) {
        QLabel *empty = UiParts::muted(QStringLiteral("No items added yet"), host);
        empty->setObjectName(QStringLiteral("noItemsText"));
        m_cards->addWidget(empty);
        return;
    }
    for (int i = 0; i < m_lines.size(); ++i) {
        const BillItem &line = m_lines[i];
        QFrame *card = UiParts::card(host);
        card->setObjectName(QStringLiteral("orderLineCard"));
        auto *top = new QHBoxLayout;
        auto *names = new QVBoxLayout;
        names->addWidget(UiParts::text(line.item.name, card, 10, true));
        names->addWidget(UiParts::muted(QStringLiteral("SKU: ") + (line.item.sku.isEmpty() ? QStringLiteral("—") : line.item.sku)
                                            + QStringLiteral("  Unit: ") + line.item.unitOfMeasure
                                            + QStringLiteral("  Available Stock: ") + OrderTexts::quantity(line.item.stock)
                                            + QLatin1Char(' ') + line.item.unitOfMeasure,
                                        card));
        top->addLayout(names, 1);
        auto *remove = new QPushButton(QStringLiteral("🗑"), card);
        remove->setObjectName(QStringLiteral("removeLineButton"));
        remove->setToolTip(QStringLiteral("Remove item"));
        connect(remove, &QPushButton::clicked, this, [this, i] { _removeBillItem(i); });
        top->addWidget(remove);
        static_cast<QVBoxLayout *>(card->layout())->addLayout(top);
        auto *priceRow = new QHBoxLayout;
        priceRow->addWidget(UiParts::text(QStringLiteral("Unit Price"), card, 9, true));
        priceRow->addWidget(UiParts::text(QStringLiteral("₹ "), card, 10));
        QLineEdit *price = lineNumberField(card, QStringLiteral("priceField"), QStringLiteral("Unit Price of ") + line.item.name,
                                           TypedNumber::Kind::Money,
                                           {NumberField::Need::Number, [this, i](double value) { _updatePrice(i, value); },
                                            &OrderTexts::price},
                                           line.price);
        price->setPlaceholderText(QStringLiteral("Enter price"));
        priceRow->addWidget(price, 1);
        static_cast<QVBoxLayout *>(card->layout())->addLayout(priceRow);
        auto *qtyRow = new QHBoxLayout;
        auto *minus = new QPushButton(QStringLiteral("−"), card);
        minus->setObjectName(QStringLiteral("minusButton"));
        connect(minus, &QPushButton::clicked, this, [this, i] { _decreaseQty(i); });
        qtyRow->addWidget(minus);
        QLineEdit *qty = lineNumberField(card, QStringLiteral("qtyField"), QStringLiteral("Quantity of ") + line.item.name,
                                         TypedNumber::Kind::Decimal,
                                         {NumberField::Need::AboveZero, [this, i](double value) { _updateQuantity(i, value); },
                                          &OrderTexts::quantity},
                                         line.quantity);
        qty->setPlaceholderText(QStringLiteral("Qty"));
        qty->setAlignment(Qt::AlignCenter);
        qty->setFixedWidth(92);
        qtyRow->addWidget(qty);
        auto *plus = new QPushButton(QStringLiteral("+"), card);
        plus->setObjectName(QStringLiteral("plusButton"));
        connect(plus, &QPushButton::clicked, this, [this, i] { _increaseQty(i); });
        qtyRow->addWidget(plus);
        qtyRow->addWidget(UiParts::text(line.item.unitOfMeasure, card, 9));
        qtyRow->addStretch();
        QLabel *amount = UiParts::text(CurrencyFormat::format(line.price * line.quantity), card, 10, true);
        amount->setObjectName(QStringLiteral("lineAmount"));
        amount->setWordWrap(false);
        qtyRow->addWidget(amount);
        static_cast<QVBoxLayout *>(card->layout())->addLayout(qtyRow);
        m_cards->addWidget(card);
    }
}

QCoro::Task<void> CreateOrderScreen::_saveOrder()
{
    if (m_runner->isBusy() || m_loading)
        co_return;
    if (m_customer->name().isEmpty()) {
        MessageBar::show(this, QStringLiteral("Please enter customer name"));
        co_return;
    }
    if (m_lines.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Please add at least one item"));
        co_return;
    }
    SalesOrder header;
    m_customer->writeInto(header);
    header.note = m_note->toPlainText().trimmed();
    header.totalAmount = _orderTotal();
    QList<SalesOrderItem> items;
    for (const BillItem &line : m_lines) {
        SalesOrderItem item;
        item.itemId = line.item.id;
        item.itemName = line.item.name;
        item.sku = line.item.sku;
        item.unitOfMeasure = line.item.unitOfMeasure;
        item.unitPrice = line.price;
        item.quantity = line.quantity;
        item.lineTotal = line.price * line.quantity;
        items << item;
    }
    std::optional<qint64> storedId;
    if (_isEditMode()) {
        SalesOrderChanges keep;
        keep.status = m_order->status;
        keep.invoiceId = m_order->invoiceId;
        keep.invoiceNumber = m_order->invoiceNumber;
        keep.createdByMemberId = m_order->createdByMemberId;
        keep.createdByMemberName = m_order->createdByMemberName;
        header = header.copyWith(keep);
        storedId = m_order->id.value_or(0);
    }
    auto pending = m_runner->run(
        [items, header, storedId]() -> QCoro::Task<QString> {
            if (storedId) {
                co_await OrderService::updateOrder(items, header, *storedId);
                co_return QStringLiteral("Order updated successfully");
            }
            co_await OrderService::createOrder(items, header);
            co_return QStringLiteral("Order created successfully");
        },
        [this] {
            m_frame->markClean();
            Navigator::pop(this, true);
        });
    co_await std::move(pending);
}
