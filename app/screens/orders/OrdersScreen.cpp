/*
 * Shows sales orders as an open and a completed list with search, totals, card menus and
 * multi-select delete. A live query runs both searches; _takeRows copies the resulting pair into
 * m_open and m_completed and trims the selection to what is still listed. _redraw then rebuilds
 * the page from those lists, the tab and the selection, so handlers change that state first and
 * redraw afterwards. Deleting one order and deleting the selection meet in _deleteOrders, which
 * leaves the asking and the deleting to the base class.
 */
#include "OrdersScreen.h"

#include "theme/AppStyle.h"

#include "CreateOrderScreen.h"
#include "OrderDetailScreen.h"
#include "OrderTexts.h"
#include "screens/salesdocs/SalesDocParts.h"
#include "widgets/IconButton.h"
#include "widgets/UiParts.h"
#include "widgets/PressableCard.h"
#include "services/orders/OrderService.h"
#include "services/team/TeamService.h"
#include "utils/CurrencyFormat.h"
#include "utils/ErrorText.h"
#include "widgets/ActionRunner.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Asked again at each redraw and for each card rather than stored, so the page follows the
// service's current answer the next time it is drawn.
bool OrdersScreen::_isScopedOrderMember()
{
    return OrderService::_isScopedOrderMember();
}

namespace {

// Sets up the shared list screen for orders. The editor, the detail page and the delete are given
// as functions, so a screen is created or an order deleted only when the base calls them; remove
// takes one id at a time.
SalesDocListLook ordersLook()
{
    SalesDocListLook look;
    look.name = QStringLiteral("orders");
    look.noun = QStringLiteral("orders");
    look.createText = QStringLiteral("Create Order");
    look.createName = QStringLiteral("createOrderButton");
    look.liveTable = OrderService::kind().liveTable;
    look.keepsListOnFailure = true;
    look.loadingAfterDetail = true;
    look.newEditor = [] { return new CreateOrderScreen(); };
    look.newDetail = [](qint64 id) { return new OrderDetailScreen(id); };
    look.remove = [](qint64 id) { return OrderService::deleteOrder(id); };
    return look;
}

} // namespace

namespace {
using OrderLists = std::pair<QList<SalesOrder>, QList<SalesOrder>>;

// QCoro tasks start when they are called, so both searches are under way before the first await
// and the wait is about that of the slower one. The open list must go first in the pair, as
// _takeRows reads it by position. If either search throws, no pair is returned, so half a result
// never reaches the screen.
QCoro::Task<OrderLists> readOrders(QString text)
{
    QCoro::Task<QList<SalesOrder>> openTask = OrderService::searchOrders(text, SalesOrderStatus::open);
    QCoro::Task<QList<SalesOrder>> completedTask = OrderService::searchOrders(text, SalesOrderStatus::completed);
    OrderLists lists;
    lists.first = co_await std::move(openTask);
    lists.second = co_await std::move(completedTask);
    co_return lists;
}
} // namespace

// Builds only the lasting parts: the search field, the scroll area and the query. Everything else
// on the page is made by _redraw. The field starts hidden because it gets its place in the layout
// there.
OrdersScreen::OrdersScreen(QWidget *parent) : SalesDocListScreen(ordersLook(), parent)
{
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("orderSearch"));
    m_search->setAccessibleName(QStringLiteral("Search orders"));
    m_search->setPlaceholderText(QStringLiteral("Search by customer name"));
    m_search->setClearButtonEnabled(true);
    m_search->hide();
    // Typing starts the timer instead of a search, and starting a running QTimer begins its
    // interval again, so quick keystrokes count as one change.
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_searchTimer->start(); });
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("ordersContent"));
    m_content = new QVBoxLayout(host);
    m_content->setContentsMargins(20, 16, 20, 8);
    m_content->setSpacing(10);
    scroll->setWidget(host);
    // The search text is read each time the query runs, not captured here, so a reload set off by
    // a change to the orders table also uses what the field holds at that moment.
    m_rows = new LiveQuery<std::pair<QList<SalesOrder>, QList<SalesOrder>>>(
        [this] { return readOrders(m_search->text().trimmed()); }, {m_look.liveTable}, this);
    // Comes last because _redraw and _takeRows use m_content, m_search and m_rows, which must
    // exist before the base starts working with them.
    _start(scroll, m_rows);
}

void OrdersScreen::_takeRows()
{
    // Both lists are replaced before the selection is trimmed, since _cleanupSelection reads them
    // through activeList().
    m_open = m_rows->rows().first;
    m_completed = m_rows->rows().second;
    _cleanupSelection();
}

// Drops selected ids that the shown list no longer holds, for instance after a delete elsewhere or
// a narrower search: with 4 and 7 selected and a new list of 7 and 9, only 7 stays. If nothing
// stays, selection mode ends too, so the bar never counts orders that cannot be seen.
void OrdersScreen::_cleanupSelection()
{
    QList<qint64> ids;
    for (const SalesOrder &order : activeList())
        if (order.id)
            ids << *order.id;
    m_selected.removeIf([&](qint64 id) { return !ids.contains(id); });
    if (m_selected.isEmpty())
        m_selectionMode = false;
}

void OrdersScreen::_setTab(Tab tab)
{
    // The tab is set before the selection is cleared because _exitSelectionMode redraws, and that
    // redraw must already show the new list. Clearing also keeps ids of one tab from being deleted
    // under the other's wording.
    m_tab = tab;
    _exitSelectionMode();
}

void OrdersScreen::_startSelection(qint64 orderId)
{
    m_selectionMode = true;
    // An id is held once, since the size of m_selected is the count shown in the bar and in the
    // delete question.
    if (!m_selected.contains(orderId))
        m_selected << orderId;
    _redraw();
}

void OrdersScreen::_toggleSelection(qint64 orderId)
{
    if (m_selected.contains(orderId))
        m_selected.removeAll(orderId);
    else
        m_selected << orderId;
    // Unticking the last order leaves selection mode, so the delete bar does not stay with nothing
    // to delete.
    if (m_selected.isEmpty())
        m_selectionMode = false;
    _redraw();
}

void OrdersScreen::_exitSelectionMode()
{
    m_selected.clear();
    m_selectionMode = false;
    _redraw();
}

void OrdersScreen::_redraw()
{
    // The search field outlives the redraws: take it out before the content goes.
    m_content->removeWidget(m_search);
    m_search->hide();
    m_search->setParent(this);
    UiParts::clear(m_content);
    QWidget *host = m_content->parentWidget();
    // Creating is offered neither while loading nor while orders are being selected.
    m_create->setVisible(!isLoading() && !m_selectionMode);
    // A state panel from the base takes the place of the whole page. The early return leaves the
    // search field hidden and parented to the screen, ready for the next redraw.
    if (QWidget *panel = _statePanel(host)) {
        m_content->addWidget(panel, 1);
        return;
    }
    const bool scoped = _isScopedOrderMember();
    m_content->addWidget(UiParts::muted(scoped ? QStringLiteral("Create orders on the go and update your own open orders until they are invoiced.")
                                               : QStringLiteral("Create orders on the go. Convert to invoices when ready."),
                                        host));
    // A scoped member gets no tabs, so m_tab stays at its initial Open unless _setTab is called
    // from elsewhere.
    if (!scoped) {
        auto *tabs = new QHBoxLayout;
        for (const auto &[tab, label, name, count] : {std::tuple{Tab::Open, QStringLiteral("Open"), QStringLiteral("tab_open"), m_open.size()},
                                                     std::tuple{Tab::Completed, QStringLiteral("Completed"), QStringLiteral("tab_completed"),
                                                                m_completed.size()}}) {
            auto *button = new QPushButton(label + QStringLiteral("  ") + QString::number(count), host);
            button->setObjectName(name);
            AppStyle::mark(button, AppStyle::SalesTab);
            AppStyle::setState(button, "chosen", m_tab == tab);
            // A plain copy for the lambda, because capturing a structured binding is not allowed
            // before C++20.
            const Tab chosen = tab;
            connect(button, &QPushButton::clicked, this, [this, chosen] { _setTab(chosen); });
            tabs->addWidget(button);
        }
        m_content->addLayout(tabs);
    }
    m_search->setParent(host);
    // QWidget::setParent hides the widget, so the field has to be shown again after each move into
    // the page.
    m_search->show();
    m_content->addWidget(m_search);

    const QString heading = scoped ? QStringLiteral("My Open Orders")
                            : m_tab == Tab::Open ? QStringLiteral("Open Orders")
                                                 : QStringLiteral("Completed Orders");
    // Count and total come from the loaded rows of the shown list, so they follow the search: two
    // matches of 100 and 250.50 give a count of 2 and a total of 350.50.
    double total = 0;
    for (const SalesOrder &order : activeList())
        total += order.totalAmount;
    auto *stats = new QHBoxLayout;
    auto *countColumn = new QVBoxLayout;
    QLabel *count = UiParts::text(QString::number(activeList().size()), host, 13, true);
    count->setObjectName(QStringLiteral("orderCount"));
    countColumn->addWidget(count);
    countColumn->addWidget(UiParts::muted(heading, host));
    stats->addLayout(countColumn);
    stats->addStretch();
    auto *valueColumn = new QVBoxLayout;
    QLabel *value = UiParts::text(CurrencyFormat::format(total), host, 13, true);
    value->setObjectName(QStringLiteral("ordersTotalValue"));
    valueColumn->addWidget(value, 0, Qt::AlignRight);
    valueColumn->addWidget(UiParts::muted(QStringLiteral("Total Value"), host), 0, Qt::AlignRight);
    stats->addLayout(valueColumn);
    m_content->addLayout(stats);

    if (m_selectionMode) {
        auto *bar = new QHBoxLayout;
        QLabel *selected = UiParts::text(QString::number(m_selected.size()) + QStringLiteral(" selected"), host, 10, true);
        selected->setObjectName(QStringLiteral("selectedCount"));
        bar->addWidget(selected, 1);
        auto *remove = new QPushButton(QStringLiteral("🗑"), host);
        remove->setObjectName(QStringLiteral("deleteSelectedButton"));
        remove->setToolTip(m_tab == Tab::Completed ? QStringLiteral("Delete selected completed orders") : QStringLiteral("Delete selected"));
        // The returned task is dropped on purpose: a QCoro task runs on without its handle, and
        // the click has nothing to wait for.
        connect(remove, &QPushButton::clicked, this, [this] { _deleteSelectedOrders(); });
        bar->addWidget(remove);
        auto *close = new QPushButton(QStringLiteral("✕"), host);
        close->setObjectName(QStringLiteral("cancelSelectionButton"));
        close->setToolTip(QStringLiteral("Cancel selection"));
        connect(close, &QPushButton::clicked, this, [this] { _exitSelectionMode(); });
        bar->addWidget(close);
        m_content->addLayout(bar);
    } else {
        m_content->addWidget(UiParts::muted(QStringLiteral("Click and hold any order to select multiple items."), host));
    }
    m_content->addWidget(UiParts::text(heading, host, 11, true));
    if (activeList().isEmpty()) {
        // The completed wording needs both the completed tab and an unscoped user; in all other
        // cases the panel speaks of open orders.
        QWidget *empty = m_tab == Tab::Completed && !scoped
                             ? UiParts::emptyPanel(host, QStringLiteral("No completed orders yet"),
                                                   QStringLiteral("Orders will appear here once converted to invoices."))
                             : UiParts::emptyPanel(host, QStringLiteral("No open orders"),
                                                   scoped ? QStringLiteral("Create an order and it will stay here until the owner converts it into an invoice.")
                                                          : QStringLiteral("Create your first order and manage it here."));
        empty->setObjectName(QStringLiteral("ordersEmpty"));
        m_content->addWidget(empty);
    }
    for (const SalesOrder &order : activeList())
        m_content->addWidget(_buildOrderCard(order));
    m_content->addStretch();
}

// Builds one card for the current mode. In selection mode it shows a tick mark and no menu;
// otherwise the menu takes that role. An order without an id still shows its texts, but gets no
// menu and no tap handlers, as those actions need the id.
QWidget *OrdersScreen::_buildOrderCard(const SalesOrder &order)
{
    auto *card = new PressableCard(m_content->parentWidget());
    card->setObjectName(QStringLiteral("orderCard"));
    const bool selected = order.id && m_selected.contains(*order.id);
    if (m_selectionMode)
        card->setChosen(selected);
    AppStyle::setState(card, "picked", selected);
    auto *layout = new QVBoxLayout(card);
    auto *top = new QHBoxLayout;
    if (m_selectionMode)
        top->addWidget(UiParts::text(selected ? QStringLiteral("☑") : QStringLiteral("○"), card, 12, true));
    QLabel *name = UiParts::text(SalesDocParts::customerOf(order.customerName), card, 11, true);
    name->setObjectName(QStringLiteral("orderCustomer"));
    name->setWordWrap(false);
    top->addWidget(name, 1);
    QLabel *amount = UiParts::text(CurrencyFormat::format(order.totalAmount), card, 11, true);
    amount->setWordWrap(false);
    top->addWidget(amount);
    if (!m_selectionMode && order.id) {
        auto *menuButton = new QToolButton(card);
        menuButton->setObjectName(QStringLiteral("orderMenuButton"));
        menuButton->setText(QStringLiteral("⋮"));
        auto *menu = new QMenu(menuButton);
        menu->setObjectName(QStringLiteral("orderCardMenu"));
        // Edit and Delete are for open orders; a completed one offers only its details here and is
        // deleted through multi-select. The actions hold a copy of the order, because a reload
        // replaces the lists that the reference points into.
        if (order.isOpen())
            connect(menu->addAction(QStringLiteral("Edit Order")), &QAction::triggered, this, [this, order] { _openEditOrder(order); });
        connect(menu->addAction(QStringLiteral("View Details")), &QAction::triggered, this, [this, order] { _openDetail(order.id); });
        if (order.isOpen())
            connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this, order] { _deleteOrder(order); });
        IconButton::attachMenu(menuButton, menu, QStringLiteral("Order actions"));
        top->addWidget(menuButton);
    }
    layout->addLayout(top);
    QStringList parts;
    if (!order.customerPhone.isEmpty())
        parts << order.customerPhone;
    parts << OrderTexts::dateTime(order.createdAt);
    parts << (order.isCompleted() ? QStringLiteral("Completed") : QStringLiteral("Open"));
    // A completed order that is linked to an invoice but has no number says so, while one without
    // a link adds nothing to the line.
    if (order.isCompleted() && order.invoiceId)
        parts << (order.invoiceNumber.isEmpty() ? QStringLiteral("Invoice number unavailable") : order.invoiceNumber);
    if (!_isScopedOrderMember() && !order.createdByMemberName.trimmed().isEmpty())
        parts << QStringLiteral("By ") + order.createdByMemberName;
    QLabel *detail = UiParts::muted(parts.join(QStringLiteral("  •  ")), card);
    detail->setObjectName(QStringLiteral("orderDetailLine"));
    layout->addWidget(detail);
    if (!order.note.isEmpty())
        layout->addWidget(UiParts::text(order.note, card, 9));
    if (order.id) {
        // The handlers look at the mode when the card is pressed. Outside selection mode a tap
        // opens the details and a long press starts a selection with this order; inside it both
        // toggle the order.
        const qint64 id = *order.id;
        // The card is the screen's child: its taps never outlive the screen.
        card->setOnTap([this, order, id] {
            if (m_selectionMode)
                _toggleSelection(id);
            else
                _openDetail(order.id);
        });
        card->setOnLongPress([this, id] {
            if (m_selectionMode)
                _toggleSelection(id);
            else
                _startSelection(id);
        });
    }
    return card;
}

void OrdersScreen::_openEditOrder(SalesOrder order)
{
    if (!order.id)
        return;
    // A second request is ignored while the runner is busy, so two editors are not opened by quick
    // repeated clicks.
    if (m_runner->isBusy())
        return;
    const qint64 id = *order.id;
    // Shared by the two functions below: the first stores whether the editor saved, the second
    // reads it once the run is done. A local variable would be gone by then, as this method
    // returns while the editor is still open.
    auto saved = std::make_shared<bool>(false);
    // An order that cannot be read for editing opens nothing, quietly.
    m_runner->setFailureText([](std::exception_ptr) { return QString(); });
    m_runner->run(
        [id, saved]() -> QCoro::Task<QString> {
            // The order is read anew together with its items, which the list does not pass on.
            // With no bundle the editor is skipped and saved stays false, so nothing is reloaded.
            const std::optional<OrderBundle> bundle = co_await OrderService::getOrderBundle(id);
            if (bundle)
                *saved = (co_await Navigator::push(new CreateOrderScreen(bundle->order, bundle->items))).toBool();
            co_return QString();
        },
        [this, saved] {
            if (*saved)
                _loadData(true);
        });
}

QCoro::Task<void> OrdersScreen::_deleteOrders(QList<qint64> ids, QString title, QString text, QString failurePrefix,
                                              QString done, bool leaveSelection)
{
    // Left empty for a single delete; for a multi-select delete it clears the selection and
    // redraws.
    std::function<void()> after;
    if (leaveSelection)
        after = [this] { _exitSelectionMode(); };
    // The failure function holds its own copy of the prefix, so the message can be put together
    // after this call's arguments are gone. The task is named before it is awaited, as elsewhere
    // in these screens.
    auto deleting = _deleteAsked(
        std::move(ids), std::move(title), std::move(text), std::move(done),
        [failurePrefix](std::exception_ptr failure) { return failurePrefix + ErrorText::of(failure); }, std::move(after), true);
    co_await std::move(deleting);
}

QCoro::Task<void> OrdersScreen::_deleteOrder(SalesOrder order)
{
    if (!order.id)
        co_return;
    const QString text = QStringLiteral("This will permanently delete the order for \"") + order.customerName
                         + QStringLiteral("\". This action cannot be undone.");
    const QList<qint64> ids{*order.id};
    auto pending = _deleteOrders(ids, QStringLiteral("Delete order?"), text, QStringLiteral("Failed to delete order: "),
                                 QStringLiteral("Order deleted successfully"), false);
    co_await std::move(pending);
}

QCoro::Task<void> OrdersScreen::_deleteSelectedOrders()
{
    if (m_selected.isEmpty())
        co_return;
    // Count and tab are read before the question is shown, so the question and the success text
    // agree even if a reload changes the selection meanwhile. With 3 open orders selected they
    // read "delete 3 order(s)" and "3 order(s) deleted successfully".
    const int n = int(m_selected.size());
    const bool completed = m_tab == Tab::Completed;
    const QString title = completed ? QStringLiteral("Delete selected completed orders?") : QStringLiteral("Delete selected orders?");
    const QString text = completed
                             ? QStringLiteral("This will permanently delete %1 completed order(s). Linked invoices will not be "
                                              "deleted, but order history will be removed. This action cannot be undone.").arg(n)
                             : QStringLiteral("This will permanently delete %1 order(s). This action cannot be undone.").arg(n);
    const QString done = completed ? QStringLiteral("%1 completed order(s) deleted. Linked invoices were not removed.").arg(n)
                                   : QStringLiteral("%1 order(s) deleted successfully").arg(n);
    // The selection is passed by value, so the ids to delete stay those that were asked about when
    // m_selected is trimmed or cleared.
    auto pending = _deleteOrders(m_selected, title, text, QStringLiteral("Failed to delete orders: "), done, true);
    co_await std::move(pending);
}
