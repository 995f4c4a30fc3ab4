/*
 * Shows the store's online orders as a searchable list of cards. A load runs pullAndRead through
 * the live query, whose changed signal hands control to _onPulled; that filters the rows into
 * m_shown and rebuilds the page. Typing in the search field takes a shorter path that leaves the
 * query alone and redraws just the cards. The cards are drawn from m_shown and not from the
 * query's rows, so the filter has to run before the list is rendered.
 */
#include "OnlineOrdersTab.h"

#include "OnlineOrderDetailScreen.h"
#include "StoreParts.h"
#include "StoreTexts.h"
#include "services/store/OnlineOrderService.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "services/core/LiveQuery.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Navigator.h"
#include "widgets/PressableCard.h"
#include "widgets/UiParts.h"
#include "theme/AppStyle.h"
#include "utils/Attempt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The storefront's orders are pulled first; a failed pull still lists what is held, and the tab
// says the pull failed: a list that merely looked up to date could hide new orders.
QCoro::Task<PulledOrders> pullAndRead()
{
    PulledOrders pulled;
    // The pull is wrapped so that its failure comes back as a value to test, and control still
    // reaches the read below.
    auto pulling = attempt(OnlineOrderService::syncOrdersFromSupabase());
    const auto pull = co_await std::move(pulling);
    if (!pull)
        pulled.pullFailure = pull.failureText();
    // This read is not wrapped: if it throws, no PulledOrders is returned, and a pull failure
    // noted above is lost with it.
    auto reading = OnlineOrderService::getOnlineOrders();
    pulled.orders = co_await std::move(reading);
    co_return pulled;
}
} // namespace

OnlineOrdersTab::OnlineOrdersTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ordersTab"));
    m_runner = new ActionRunner(this);
    m_orders = new LiveQuery<PulledOrders>(&pullAndRead, {}, this);
    // Connected before the first _load, so that load's result cannot arrive unheard.
    connect(m_orders, &LiveQueryBase::changed, this, &OnlineOrdersTab::_onPulled);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    // _render asks m_orders for its state and fills m_root, so both must exist by now.
    _render();
    _load();
}

void OnlineOrdersTab::mousePressEvent(QMouseEvent *event)
{
    // A press reaches the tab itself when no child widget accepted it, so clicking blank space
    // takes the focus out of the search field.
    UiParts::dropFocusWithin(this);
    QWidget::mousePressEvent(event);
}

QCoro::Task<void> OnlineOrdersTab::_load()
{
    // Nothing is applied to the page here. The rows arrive through the changed signal, which is
    // why the constructor and the buttons can drop the returned task.
    return m_orders->reload();
}

void OnlineOrdersTab::_onPulled()
{
    // In the other states m_shown keeps its last contents, and _render picks the panel from the
    // query's state instead.
    if (m_orders->state() == LiveQueryBase::State::loaded) {
        // Must come before _render below, which draws m_shown; otherwise the page would show the
        // previous load's matches.
        _applyFilter();
        if (const std::optional<QString> &pullFailure = m_orders->rows().pullFailure)
            m_runner->say(QStringLiteral("Could not fetch new orders from the store: ") + *pullFailure);
    }
    _render();
}

bool OnlineOrdersTab::isLoading() const
{
    return m_orders->isLoading();
}

std::optional<QString> OnlineOrdersTab::failure() const
{
    return m_orders->isFailed() ? std::optional(m_orders->failure()) : std::nullopt;
}

QCoro::Task<void> OnlineOrdersTab::_open(OnlineOrder order)
{
    // The order is copied into the lambda. The second callback ignores what the detail screen
    // returns, so the list reloads even if nothing was changed there.
    auto showing = m_runner->load([order] { return Navigator::push(new OnlineOrderDetailScreen(order)); },
                                  [this](const QVariant &) { _load(); });
    co_await std::move(showing);
}

void OnlineOrdersTab::_applyFilter()
{
    // Only this local copy is normalised: " Pending " searches as "pending", while m_query keeps
    // the text as typed for refilling the field.
    const QString query = m_query.trimmed().toLower();
    m_shown.clear();
    // Starts from the full rows each time instead of narrowing m_shown, so deleting a letter
    // brings orders back. An empty query keeps every order, and otherwise one matching field is
    // enough.
    for (const OnlineOrder &order : m_orders->rows().orders) {
        if (query.isEmpty() || StoreTexts::matches(order.customerName, query) || StoreTexts::matches(order.customerPhone, query)
            || StoreTexts::matches(order.orderStatus, query) || StoreTexts::matches(order.remoteOrderId, query))
            m_shown.append(order);
    }
}

void OnlineOrdersTab::_render()
{
    UiParts::clear(m_root);
    // These pointed into the page just cleared. The loading, error and empty branches return
    // without setting them again, so they are reset first.
    m_content = nullptr;
    m_list = nullptr;
    m_title = nullptr;
    if (isLoading()) {
        m_root->addWidget(UiParts::loadingPanel(this));
        return;
    }
    if (m_orders->isFailed()) {
        QWidget *panel = UiParts::errorPanel(this, m_orders->failure(), [this] { _load(); });
        panel->setObjectName(QStringLiteral("ordersLoadError"));
        m_root->addWidget(panel);
        return;
    }
    // Tests the orders held, not the matches. A search without hits must keep the page below, or
    // the field needed to change the query would vanish.
    if (m_orders->rows().orders.isEmpty()) {
        m_root->addWidget(StoreParts::emptyState(this, AppGlyphs::receipt, QStringLiteral("No online orders yet"),
                                                 QStringLiteral("Customer orders will appear here once your catalogue is live.")));
        m_root->addStretch();
        return;
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    // m_query is handed back as the starting text, so a page rebuilt after a reload shows the
    // search its cards were filtered by.
    top->addWidget(StoreParts::searchField(m_content, QStringLiteral("Search by name, phone, status..."),
                                           QStringLiteral("ordersSearch"), m_query,
                                           [this](const QString &text) {
                                               // Calling _render here would delete the field while
                                               // the user types in it, so only the title and the
                                               // cards are redrawn.
                                               m_query = text;
                                               _applyFilter();
                                               _renderList();
                                           }),
                   1);
    auto *refresh = new QPushButton(QStringLiteral("⟳ Refresh"), m_content);
    refresh->setObjectName(QStringLiteral("ordersRefresh"));
    AppStyle::mark(refresh, AppStyle::OutlinedButton);
    connect(refresh, &QPushButton::clicked, this, [this] { _load(); });
    top->addWidget(refresh);
    column->addLayout(top);

    // The title starts empty because _renderList writes it together with the count.
    StoreParts::SectionCard card = StoreParts::sectionCard(m_content, QString(), QStringLiteral("Review your incoming DizuRovuraza orders here."));
    card.frame->setObjectName(QStringLiteral("ordersCard"));
    m_title = card.title;
    m_title->setObjectName(QStringLiteral("ordersTitle"));
    auto *scroll = new QScrollArea(card.frame);
    scroll->setObjectName(QStringLiteral("ordersScroll"));
    m_list = UiParts::cardList(scroll, QStringLiteral("ordersList"));
    card.body->addWidget(scroll, 1);
    column->addWidget(card.frame, 1);
    m_root->addWidget(m_content);
    // Needs m_title and m_list, both set just above.
    _renderList();
}

void OnlineOrdersTab::_renderList()
{
    // Counts the matches: with 12 orders held and 3 matching, the title reads "Orders (3)".
    m_title->setText(QStringLiteral("Orders (%1)").arg(m_shown.size()));
    UiParts::clear(m_list);
    QWidget *host = m_list->parentWidget();
    if (m_shown.isEmpty()) {
        QLabel *none = UiParts::muted(QStringLiteral("No matching orders"), host);
        none->setObjectName(QStringLiteral("ordersNoMatch"));
        none->setAlignment(Qt::AlignCenter);
        m_list->addWidget(none);
    }
    for (const OnlineOrder &order : m_shown) {
        auto *card = new PressableCard(host);
        // An order without an id is named "orderCard:0".
        card->setObjectName(QStringLiteral("orderCard:") + QString::number(order.id.value_or(0)));
        AppStyle::mark(card, AppStyle::TapCard);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(4);
        column->addWidget(UiParts::text(order.customerName, card, 11, true));
        column->addWidget(UiParts::muted(QStringLiteral("Phone: ") + (order.customerPhone.isEmpty() ? QStringLiteral("-") : order.customerPhone), card));
        auto *row = new QHBoxLayout;
        // The label is upper-cased for display, but the tone is looked up from the status as
        // stored.
        QLabel *chip = StoreParts::tag(card, order.orderStatus.toUpper(), StoreTexts::statusTone(order.orderStatus));
        chip->setObjectName(QStringLiteral("statusChip"));
        row->addWidget(chip);
        row->addStretch();
        QLabel *total = UiParts::text(CurrencyFormat::format(order.grandTotal), card, 11, true);
        total->setObjectName(QStringLiteral("orderTotal"));
        row->addWidget(total);
        column->addLayout(row);
        QLabel *created = UiParts::muted(QStringLiteral("Created: ") + DateText::instantDateTime(order.createdAt), card);
        created->setObjectName(QStringLiteral("orderCreated"));
        column->addWidget(created);
        // Captures a copy, since m_shown is cleared by the next filter run and a reference into it
        // would dangle.
        card->setOnTap([this, order] { _open(order); });
        m_list->addWidget(card);
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    m_list->addStretch();
}
