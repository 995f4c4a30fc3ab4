/*
 * Shows one stored order and offers the steps that its status and the user's rights allow.
 * _loadData fills m_order and m_items, and _buildPage puts up the app bar and a scrolled body made
 * by four section builders, which all read those two members. Editing opens CreateOrderScreen with
 * copies of the order, deleting goes through a question, and conversion opens the invoice editor
 * and then completes the order with the invoice that comes back. The base class supplies the
 * shared loading, editing, deleting and converting steps that these methods fill in.
 */
#include "OrderDetailScreen.h"

#include "theme/AppStyle.h"

#include "CreateOrderScreen.h"
#include "OrderTexts.h"
#include "screens/salesdocs/SalesDocParts.h"
#include "widgets/IconButton.h"
#include "widgets/UiParts.h"
#include "services/orders/OrderService.h"
#include "services/team/TeamService.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "widgets/ActionRunner.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// Any one of the three is enough: being the owner, full control, or the right to create orders.
// There is no separate right for editing.
bool OrderDetailScreen::_canEditOrder()
{
    return TeamService::isOwner() || TeamService::hasPermission(QStringLiteral("full_control"))
           || TeamService::hasPermission(QStringLiteral("create_order"));
}

// Narrower than _canEditOrder: a member who has just "create_order" can edit an open order but is
// not offered the invoice.
bool OrderDetailScreen::_canConvertOrder()
{
    return TeamService::isOwner() || TeamService::hasPermission(QStringLiteral("full_control"));
}

// _start is called here and not left to the base constructor, because virtual calls made while the
// base is being built would not reach this class's overrides.
OrderDetailScreen::OrderDetailScreen(qint64 orderId, QWidget *parent)
    : SalesDocDetailScreen({QStringLiteral("order"), QStringLiteral("Order Details"), QStringLiteral("Order not found")},
                           orderId, parent)
{
    _start();
}

// Switches the button in place, without a rebuild. The pointer is set only where
// _addNoteAndActions builds the button for an open order, hence the check.
void OrderDetailScreen::_busyChanged(bool busy)
{
    if (m_deleteButton)
        m_deleteButton->setEnabled(!busy);
}

// Hands the base a reader and a function that stores its result. The reader captures a copy of the
// id and not the screen, so it doesn't touch this object while it runs.
QCoro::Task<void> OrderDetailScreen::_loadData()
{
    const qint64 id = m_id;
    auto loading = _loadWith([id] { return OrderService::getOrderBundle(id); },
                             [this](std::optional<OrderBundle> bundle) {
                                 // Order and lines are set together from one bundle. If nothing
                                 // was found both are emptied, so lines of an earlier load can't
                                 // remain beside a missing order.
                                 m_order = bundle ? std::optional<SalesOrder>(bundle->order) : std::nullopt;
                                 m_items = bundle ? bundle->items : QList<SalesOrderItem>();
                             });
    co_await std::move(loading);
}

// Needs a loaded order: m_order is dereferenced here and in the section builders without a check.
void OrderDetailScreen::_buildPage()
{
    QWidget *bar = UiParts::appBar(this, QStringLiteral("Order Details"), [this] { Navigator::pop(this); });
    // The menu needs both an open order and the right to edit; otherwise the bar keeps just its
    // title and the way back.
    if (m_order->isOpen() && _canEditOrder()) {
        auto *menuButton = new QToolButton(bar);
        menuButton->setObjectName(QStringLiteral("menuButton"));
        menuButton->setText(QStringLiteral("⋮"));
        auto *menu = new QMenu(menuButton);
        menu->setObjectName(QStringLiteral("orderMenu"));
        connect(menu->addAction(QStringLiteral("Edit Order")), &QAction::triggered, this, [this] { _editOrder(); });
        connect(menu->addAction(QStringLiteral("Delete Order")), &QAction::triggered, this, [this] { _deleteOrder(); });
        IconButton::attachMenu(menuButton, menu, QStringLiteral("Order actions"));
        bar->layout()->addWidget(menuButton);
    }
    _addScrolled(bar, [this](QWidget *parent) { return _buildBody(parent); });
}

// Lists the section builders from the status band down to the actions. They share one signature,
// the body as parent and the column to add to, so a new section needs a method of that form and an
// entry here.
QWidget *OrderDetailScreen::_buildBody(QWidget *parent)
{
    return _body<OrderDetailScreen>(parent, {&OrderDetailScreen::_addStatusHeader, &OrderDetailScreen::_addCreatorAndCustomer,
                                             &OrderDetailScreen::_addItemsAndSummary, &OrderDetailScreen::_addNoteAndActions});
}

// The band in the status's colours: its word, the order's number, the day and the time.
void OrderDetailScreen::_addStatusHeader(QWidget *body, QVBoxLayout *column)
{
    const SalesOrder &order = *m_order;
    // There are just two looks. Whatever is not open gets the "done" tone, the tick and the word
    // "Completed", so a further status would show as completed too.
    const bool open = order.isOpen();
    auto *header = new QFrame(body);
    header->setObjectName(QStringLiteral("statusHeader"));
    // The band and its words in the status's tone.
    const QString tone = open ? QStringLiteral("open") : QStringLiteral("done");
    AppStyle::mark(header, AppStyle::StatusBand, tone);
    // Returns the label it marks, so the call can wrap a label while it is being added to a
    // layout.
    const auto inTone = [&tone](QLabel *label) {
        AppStyle::mark(label, AppStyle::StatusInk, tone);
        return label;
    };
    auto *headerRow = new QHBoxLayout(header);
    headerRow->addWidget(inTone(UiParts::text(open ? QStringLiteral("🛍") : QStringLiteral("✔"), header, 16, true)));
    auto *titles = new QVBoxLayout;
    QLabel *title = inTone(UiParts::text(open ? QStringLiteral("Open Order") : QStringLiteral("Completed"), header, 13, true));
    title->setObjectName(QStringLiteral("statusTitle"));
    titles->addWidget(title);
    // An order without an id would read "Order #0".
    titles->addWidget(inTone(UiParts::text(QStringLiteral("Order #") + QString::number(order.id.value_or(0)), header, 9, false)));
    headerRow->addLayout(titles, 1);
    // Relies on two spaces between day and time in the text from OrderTexts::dateTime; single
    // spaces inside either part don't split it. Without a double space the list has one entry, so
    // first() is still valid and the time line stays empty.
    const QStringList when = OrderTexts::dateTime(order.createdAt).split(QStringLiteral("  "));
    auto *whenColumn = new QVBoxLayout;
    QLabel *dateLine = inTone(UiParts::text(when.first(), header, 9, false));
    dateLine->setObjectName(QStringLiteral("dateLine"));
    whenColumn->addWidget(dateLine, 0, Qt::AlignRight);
    QLabel *timeLine = inTone(UiParts::text(when.size() > 1 ? when.last() : QString(), header, 9, false));
    timeLine->setObjectName(QStringLiteral("timeLine"));
    whenColumn->addWidget(timeLine, 0, Qt::AlignRight);
    headerRow->addLayout(whenColumn);
    column->addWidget(header);
}

void OrderDetailScreen::_addCreatorAndCustomer(QWidget *body, QVBoxLayout *column)
{
    const SalesOrder &order = *m_order;
    QFrame *creator = UiParts::card(body);
    auto *creatorRow = new QHBoxLayout;
    creatorRow->addWidget(UiParts::muted(QStringLiteral("Created By"), creator));
    // A missing or blank creator name is shown as the owner.
    QLabel *creatorName = UiParts::text(order.createdByMemberName.trimmed().isEmpty() ? QStringLiteral("Owner")
                                                                                       : order.createdByMemberName,
                                        creator, 10, true);
    creatorName->setObjectName(QStringLiteral("createdBy"));
    creatorRow->addWidget(creatorName, 1);
    // The cast is unchecked, so it holds only as long as UiParts::card builds its frame with a
    // QVBoxLayout. It is needed because QLayout itself has no addLayout.
    static_cast<QVBoxLayout *>(creator->layout())->addLayout(creatorRow);
    column->addWidget(creator);

    QFrame *customer = SalesDocParts::section(body, QStringLiteral("Customer Details"), QStringLiteral("customerSection"), false);
    QLabel *name = UiParts::text(SalesDocParts::customerOf(order.customerName), customer, 11, true);
    name->setObjectName(QStringLiteral("customerName"));
    customer->layout()->addWidget(name);
    // Empty details are skipped one by one, so a customer with just a phone number gets one line
    // and no gaps. The tax number is handled separately below because it carries a label.
    for (const QString &value : {order.customerPhone, order.customerAddress, order.customerState})
        if (!value.isEmpty())
            customer->layout()->addWidget(UiParts::text(value, customer));
    if (!order.customerTaxId.isEmpty())
        customer->layout()->addWidget(UiParts::text(QStringLiteral("GST: ") + order.customerTaxId, customer));
    column->addWidget(customer);
}

void OrderDetailScreen::_addItemsAndSummary(QWidget *body, QVBoxLayout *column)
{
    const SalesOrder &order = *m_order;
    QFrame *items = SalesDocParts::section(body, QStringLiteral("Order Items (%1)").arg(m_items.size()), QStringLiteral("itemsSection"), false);
    // Summed while the rows are built and shown in the summary afterwards, so the summary has to
    // come after the loop.
    double quantity = 0;
    if (m_items.isEmpty())
        items->layout()->addWidget(UiParts::muted(QStringLiteral("No items"), items));
    for (int i = 0; i < m_items.size(); ++i) {
        const SalesOrderItem &item = m_items[i];
        quantity += item.quantity;
        // The divider goes before each row but the first: three items get two dividers and none
        // trails at the end.
        if (i > 0)
            items->layout()->addWidget(UiParts::divider(items));
        auto *row = new QHBoxLayout;
        row->addWidget(UiParts::text(QString::number(i + 1), items, 8, true, AppStyle::NumberBadge));
        auto *names = new QVBoxLayout;
        names->addWidget(UiParts::text(item.itemName, items, 10, true));
        // Without a SKU the prefix and its spacing go as well, leaving the unit alone on the line.
        names->addWidget(UiParts::muted((item.sku.isEmpty() ? QString() : QStringLiteral("SKU: ") + item.sku + QStringLiteral("  "))
                                            + item.unitOfMeasure,
                                        items));
        QLabel *chip = UiParts::text(OrderTexts::quantity(item.quantity) + QStringLiteral(" x ") + CurrencyFormat::format(item.unitPrice),
                                     items, 9);
        chip->setObjectName(QStringLiteral("itemQtyChip"));
        names->addWidget(chip);
        row->addLayout(names, 1);
        // The stored line total is shown as it is, not worked out again from the price and
        // quantity in the chip beside it.
        row->addWidget(UiParts::text(CurrencyFormat::format(item.lineTotal), items, 10, true));
        static_cast<QVBoxLayout *>(items->layout())->addLayout(row);
    }
    column->addWidget(items);

    QFrame *summary = SalesDocParts::section(body, QStringLiteral("Order Summary"), QStringLiteral("summarySection"), false);
    auto *summaryLayout = static_cast<QVBoxLayout *>(summary->layout());
    // Counts lines, whereas the next row adds up pieces: two lines of 2 and 3 give 2 items and a
    // quantity of 5.
    summaryLayout->addLayout(SalesDocParts::summaryRow(summary, QStringLiteral("Total Items"), QString::number(m_items.size()), QStringLiteral("totalItems")));
    summaryLayout->addLayout(SalesDocParts::summaryRow(summary, QStringLiteral("Total Quantity"), OrderTexts::quantity(quantity), QStringLiteral("totalQuantity")));
    summaryLayout->addWidget(UiParts::divider(summary));
    // The total comes from the order's header, not from adding up the rows above.
    summaryLayout->addLayout(SalesDocParts::summaryRow(summary, QStringLiteral("Order Total"), CurrencyFormat::format(order.totalAmount),
                                        QStringLiteral("orderTotal"), true));
    column->addWidget(summary);
}

// The note, the invoice made from the order, and what an open order offers.
void OrderDetailScreen::_addNoteAndActions(QWidget *body, QVBoxLayout *column)
{
    const SalesOrder &order = *m_order;
    const bool open = order.isOpen();
    if (!order.note.isEmpty()) {
        QFrame *note = SalesDocParts::section(body, QStringLiteral("Note"), QStringLiteral("noteSection"), false);
        note->layout()->addWidget(UiParts::text(order.note, note));
        column->addWidget(note);
    }
    // Needs both the completed status and an invoice id. An invoice without a number still gets
    // its card, with a text saying that the number is unavailable.
    if (order.isCompleted() && order.invoiceId) {
        auto *card = new QFrame(body);
        card->setObjectName(QStringLiteral("invoiceCard"));
        auto *layout = new QVBoxLayout(card);
        layout->addWidget(UiParts::text(QStringLiteral("Invoice Created"), card, 11, true, AppStyle::Linked));
        QLabel *link = UiParts::text(order.invoiceNumber.isEmpty() ? QStringLiteral("Linked invoice number unavailable")
                                                                   : QStringLiteral("Linked to Invoice ") + order.invoiceNumber,
                                     card, 10, false, AppStyle::Linked);
        link->setObjectName(QStringLiteral("invoiceLink"));
        layout->addWidget(link);
        column->addWidget(card);
    }
    // From here on the offers are for open orders, so a completed order ends with its note and
    // invoice card. Editing and converting are tested separately because their rights differ.
    if (open) {
        if (_canEditOrder()) {
            auto *edit = new QPushButton(QStringLiteral("Edit Order"), body);
            edit->setObjectName(QStringLiteral("editOrderButton"));
            AppStyle::mark(edit, AppStyle::OutlinedButton);
            connect(edit, &QPushButton::clicked, this, [this] { _editOrder(); });
            column->addWidget(edit);
        }
        if (_canConvertOrder()) {
            auto *convert = new PrimaryButton(QStringLiteral("Create Invoice from Order"), body);
            convert->setObjectName(QStringLiteral("convertOrderButton"));
            convert->setOnPressed([this] { _createInvoiceFromOrder(); });
            column->addWidget(convert);
        }
        auto *remove = new QPushButton(QStringLiteral("Delete Order"), body);
        remove->setObjectName(QStringLiteral("deleteOrderButton"));
        AppStyle::mark(remove, AppStyle::DangerOutlined);
        // The page can be built while an action is already running. _busyChanged reports later
        // changes, so the state at this moment has to be read here.
        remove->setEnabled(!m_runner->isBusy());
        connect(remove, &QPushButton::clicked, this, [this] { _deleteOrder(); });
        column->addWidget(remove);
        // Kept so that _busyChanged can reach the button after the page is built.
        m_deleteButton = remove;
    }
}

// Reached from both the app bar menu and the button, so the order and the right are tested here
// again and not just where those are built.
QCoro::Task<void> OrderDetailScreen::_editOrder()
{
    if (!m_order || !_canEditOrder())
        co_return;
    // The editor is given copies. A reload replaces m_order and m_items, and the editor must not
    // depend on them while it is open.
    const SalesOrder order = *m_order;
    const QList<SalesOrderItem> items = m_items;
    auto editing = _edit([order, items] { return new CreateOrderScreen(order, items); });
    co_await std::move(editing);
}

// The base is given the texts, the delete call and a function that words a failure. The call takes
// the id as its argument, so it captures nothing from this screen.
QCoro::Task<void> OrderDetailScreen::_deleteOrder()
{
    auto deleting = _deleteAsked(
        QStringLiteral("Delete Order"), QStringLiteral("Are you sure you want to delete this order? This action cannot be undone."),
        QStringLiteral("Order deleted"), [](qint64 id) { return OrderService::deleteOrder(id); },
        [](std::exception_ptr failure) { return QStringLiteral("Failed to delete order: ") + ErrorText::of(failure); });
    co_await std::move(deleting);
}

// Builds the invoice editor's input from its arguments alone, without reading the screen's state.
// The header part comes from the shared helper; the lines are copied in their order with id, name,
// SKU, price and quantity, while unit and line total are not passed on.
CreateInvoiceArgs OrderDetailScreen::invoiceArgsFor(const SalesOrder &order, const QList<SalesOrderItem> &items)
{
    CreateInvoiceArgs args;
    args.salesOrder = SalesDocParts::invoiceSourceOf<InvoiceSource::SalesOrder>(order);
    for (const SalesOrderItem &item : items) {
        InvoiceSource::SalesOrderItem entry;
        entry.itemId = item.itemId;
        entry.itemName = item.itemName;
        entry.sku = item.sku;
        entry.unitPrice = item.unitPrice;
        entry.quantity = item.quantity;
        args.salesOrderItems.append(entry);
    }
    return args;
}

// Builds two functions for the base's _convert: one that opens the invoice editor on this order's
// data, and one that takes the editor's result and completes the order. The right to convert is
// tested again before either is made.
QCoro::Task<void> OrderDetailScreen::_createInvoiceFromOrder()
{
    if (!m_order || !_canConvertOrder())
        co_return;
    // Copied so that the completion step can run later without reading the screen's members.
    const qint64 orderId = m_id;
    Link complete = [orderId](QVariant result) -> QCoro::Task<std::optional<QString>> {
        // A result that is not a map means that no invoice was handed back, for example an empty
        // value. The step then ends with no message and leaves the order as it is.
        if (result.typeId() != QMetaType::QVariantMap)
            co_return std::nullopt;
        const QString number = result.toMap().value(QStringLiteral("invoice_number")).toString();
        const std::optional<qint64> invoiceId = SalesDocParts::invoiceIdOf(result);
        // Without an invoice id the order can't be linked, so it is not completed, and the user is
        // asked to check instead of being told that all went well.
        if (!invoiceId)
            co_return QStringLiteral("Invoice may have been created but the order could not be marked as "
                                     "completed. Please refresh and check manually.");
        // The invoice was stored with the order completed; completing it with the same
        // invoice again only confirms it.
        auto completing = OrderService::completeOrder(*invoiceId, number, orderId);
        // Awaited before the message is returned: if the completion throws, the text saying that
        // the order was marked as completed is never produced.
        co_await std::move(completing);
        co_return QStringLiteral("Invoice ") + number + QStringLiteral(" created. Order marked as completed.");
    };
    // A completion that fails ends quietly: the invoice exists and the order stays open.
    auto newEditor = [args = invoiceArgsFor(*m_order, m_items)] { return new CreateInvoiceScreen(args); };
    auto converting = _convert(std::move(newEditor), std::move(complete), [](std::exception_ptr) { return QString(); });
    co_await std::move(converting);
}
