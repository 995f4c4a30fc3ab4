#include "OrdersScreen.h"

#include "CreateOrderScreen.h"
#include "OrderDetailScreen.h"
#include "OrderTexts.h"
#include "screens/salesdocs/SalesDocParts.h"
#include "widgets/UiParts.h"
#include "widgets/PressableCard.h"
#include "services/core/LiveList.h"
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

bool OrdersScreen::_isScopedOrderMember()
{
    return OrderService::_isScopedOrderMember();
}

OrdersScreen::OrdersScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ordersScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ordersScreen { background: #F5F3F0; }") + UiParts::fieldStyle());
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(400);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { _loadData(false); });
    m_runner = new ActionRunner(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("orderSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search by customer name"));
    m_search->setClearButtonEnabled(true);
    m_search->hide();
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
    outer->addWidget(scroll, 1);
    auto *bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("ordersBottomBar"));
    bottom->setStyleSheet(QStringLiteral("#ordersBottomBar { background: #FFFFFF; border-top: 1px solid #DED9D3; }"));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(20, 10, 20, 10);
    m_create = new GuardedAsyncButton(QStringLiteral("Create Order"), QStringLiteral("+"), [this] { return _openCreateOrder(); }, bottom);
    m_create->setObjectName(QStringLiteral("createOrderButton"));
    bottomRow->addWidget(m_create);
    outer->addWidget(bottom);

    _redraw();
    _loadData(true);
    auto *live = new LiveList({OrderService::kind().liveTable}, this);
    connect(live, &LiveList::changed, this, [this] { _loadData(false); });
}

QCoro::Task<void> OrdersScreen::_loadData(bool showLoading)
{
    const int generation = ++m_generation;
    const QString text = m_search->text().trimmed();
    if (showLoading) {
        m_loading = true;
        _redraw();
    }
    using Lists = std::pair<QList<SalesOrder>, QList<SalesOrder>>;
    auto pending = m_runner->load(
        [text]() -> QCoro::Task<Lists> {
            QCoro::Task<QList<SalesOrder>> openTask = OrderService::searchOrders(text, SalesOrderStatus::open);
            QCoro::Task<QList<SalesOrder>> completedTask = OrderService::searchOrders(text, SalesOrderStatus::completed);
            Lists lists;
            lists.first = co_await std::move(openTask);
            lists.second = co_await std::move(completedTask);
            co_return lists;
        },
        [this, generation](Lists lists) {
            // Loads overlap (typing, realtime, actions): only the newest one's answer is shown.
            if (generation != m_generation)
                return;
            m_open = lists.first;
            m_completed = lists.second;
            m_loading = false;
            m_loadedOnce = true;
            m_error.reset();
            _cleanupSelection();
            _redraw();
        });
    const std::optional<QString> failure = co_await std::move(pending);
    // A failure is answered only while the screen is open.
    if (!failure || generation != m_generation)
        co_return;
    m_loading = false;
    // A later failure keeps the lists shown; a first one must not pass for an empty list.
    if (!m_loadedOnce)
        m_error = *failure;
    _redraw();
}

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
    m_tab = tab;
    _exitSelectionMode();
}

void OrdersScreen::_startSelection(qint64 orderId)
{
    m_selectionMode = true;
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
    m_create->setVisible(!m_loading && !m_selectionMode);
    if (m_loading) {
        m_content->addWidget(UiParts::loadingPanel(host), 1);
        return;
    }
    if (m_error) {
        QWidget *panel = UiParts::errorPanel(host, QStringLiteral("Could not load orders\n") + *m_error,
                                             [this] { _loadData(true); });
        panel->setObjectName(QStringLiteral("ordersError"));
        m_content->addWidget(panel, 1);
        return;
    }
    const bool scoped = _isScopedOrderMember();
    m_content->addWidget(UiParts::muted(scoped ? QStringLiteral("Create orders on the go and update your own open orders until they are invoiced.")
                                               : QStringLiteral("Create orders on the go. Convert to invoices when ready."),
                                        host));
    if (!scoped) {
        auto *tabs = new QHBoxLayout;
        for (const auto &[tab, label, name, count] : {std::tuple{Tab::Open, QStringLiteral("Open"), QStringLiteral("tab_open"), m_open.size()},
                                                     std::tuple{Tab::Completed, QStringLiteral("Completed"), QStringLiteral("tab_completed"),
                                                                m_completed.size()}}) {
            auto *button = new QPushButton(label + QStringLiteral("  ") + QString::number(count), host);
            button->setObjectName(name);
            const bool active = m_tab == tab;
            button->setStyleSheet(active ? QStringLiteral("QPushButton { background: #5A3E2B; color: #FFFFFF; border-radius: 10px; padding: 8px; }")
                                         : QStringLiteral("QPushButton { background: #FFFFFF; color: #5A3E2B; border: 1px solid #DED9D3; border-radius: 10px; padding: 8px; }"));
            const Tab chosen = tab;
            connect(button, &QPushButton::clicked, this, [this, chosen] { _setTab(chosen); });
            tabs->addWidget(button);
        }
        m_content->addLayout(tabs);
    }
    m_search->setParent(host);
    m_search->show();
    m_content->addWidget(m_search);

    const QString heading = scoped ? QStringLiteral("My Open Orders")
                            : m_tab == Tab::Open ? QStringLiteral("Open Orders")
                                                 : QStringLiteral("Completed Orders");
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
        connect(remove, &QPushButton::clicked, this, [this] { _deleteSelectedOrders(); });
        bar->addWidget(remove);
        auto *close = new QPushButton(QStringLiteral("✕"), host);
        close->setObjectName(QStringLiteral("cancelSelectionButton"));
        close->setToolTip(QStringLiteral("Cancel selection"));
        connect(close, &QPushButton::clicked, this, [this] { _exitSelectionMode(); });
        bar->addWidget(close);
        m_content->addLayout(bar);
    } else {
        m_content->addWidget(UiParts::muted(QStringLiteral("Long press any order to select multiple items."), host));
    }
    m_content->addWidget(UiParts::text(heading, host, 11, true));
    if (activeList().isEmpty()) {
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

QWidget *OrdersScreen::_buildOrderCard(const SalesOrder &order)
{
    auto *card = new PressableCard(m_content->parentWidget());
    card->setObjectName(QStringLiteral("orderCard"));
    const bool selected = order.id && m_selected.contains(*order.id);
    card->setStyleSheet(selected ? QStringLiteral("PressableCard { background: #F3ECE5; border: 2px solid #5A3E2B; border-radius: 14px; }")
                                 : QStringLiteral("PressableCard { background: #FFFFFF; border: 1px solid #DED9D3; border-radius: 14px; }"));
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
        menuButton->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(menuButton);
        menu->setObjectName(QStringLiteral("orderCardMenu"));
        if (order.isOpen())
            connect(menu->addAction(QStringLiteral("Edit Order")), &QAction::triggered, this, [this, order] { _openEditOrder(order); });
        connect(menu->addAction(QStringLiteral("View Details")), &QAction::triggered, this, [this, order] { _openOrderDetail(order); });
        if (order.isOpen())
            connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this, order] { _deleteOrder(order); });
        menuButton->setMenu(menu);
        top->addWidget(menuButton);
    }
    layout->addLayout(top);
    QStringList parts;
    if (!order.customerPhone.isEmpty())
        parts << order.customerPhone;
    parts << OrderTexts::dateTime(order.createdAt);
    parts << (order.isCompleted() ? QStringLiteral("Completed") : QStringLiteral("Open"));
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
        const qint64 id = *order.id;
        // The card is the screen's child: its taps never outlive the screen.
        card->setOnTap([this, order, id] {
            if (m_selectionMode)
                _toggleSelection(id);
            else
                _openOrderDetail(order);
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

QCoro::Task<void> OrdersScreen::_openCreateOrder()
{
    if (m_runner->isBusy())
        co_return;
    auto saved = std::make_shared<bool>(false);
    m_runner->setFailureText({});
    auto pending = m_runner->run(
        [saved]() -> QCoro::Task<QString> {
            *saved = (co_await Navigator::push(new CreateOrderScreen())).toBool();
            co_return QString();
        },
        [this, saved] {
            if (*saved)
                _loadData(true);
        });
    co_await std::move(pending);
}

void OrdersScreen::_openOrderDetail(SalesOrder order)
{
    if (!order.id)
        return;
    if (m_runner->isBusy())
        return;
    const qint64 id = *order.id;
    m_runner->setFailureText({});
    m_runner->run(
        [id]() -> QCoro::Task<QString> {
            co_await Navigator::push(new OrderDetailScreen(id));
            co_return QString();
        },
        [this] { _loadData(true); });
}

void OrdersScreen::_openEditOrder(SalesOrder order)
{
    if (!order.id)
        return;
    if (m_runner->isBusy())
        return;
    const qint64 id = *order.id;
    auto saved = std::make_shared<bool>(false);
    // An order that cannot be read for editing opens nothing, quietly.
    m_runner->setFailureText([](std::exception_ptr) { return QString(); });
    m_runner->run(
        [id, saved]() -> QCoro::Task<QString> {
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
    if (m_runner->isBusy())
        co_return;
    m_runner->setFailureText([failurePrefix](std::exception_ptr failure) {
        return failurePrefix + ErrorText::of(failure);
    });
    auto pending = m_runner->askThenRun(
        [this, title, text]() -> QCoro::Task<std::optional<bool>> {
            co_return co_await SalesDocParts::confirmed(this, title, text);
        },
        [ids, done](bool) -> QCoro::Task<QString> {
            for (const qint64 id : ids)
                co_await OrderService::deleteOrder(id);
            co_return done;
        },
        [this, leaveSelection] {
            if (leaveSelection)
                _exitSelectionMode();
            _loadData(true);
        });
    co_await std::move(pending);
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
    const int n = int(m_selected.size());
    const bool completed = m_tab == Tab::Completed;
    const QString title = completed ? QStringLiteral("Delete selected completed orders?") : QStringLiteral("Delete selected orders?");
    const QString text = completed
                             ? QStringLiteral("This will permanently delete %1 completed order(s). Linked invoices will not be "
                                              "deleted, but order history will be removed. This action cannot be undone.").arg(n)
                             : QStringLiteral("This will permanently delete %1 order(s). This action cannot be undone.").arg(n);
    const QString done = completed ? QStringLiteral("%1 completed order(s) deleted. Linked invoices were not removed.").arg(n)
                                   : QStringLiteral("%1 order(s) deleted successfully").arg(n);
    auto pending = _deleteOrders(m_selected, title, text, QStringLiteral("Failed to delete orders: "), done, true);
    co_await std::move(pending);
}
