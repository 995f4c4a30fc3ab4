#include "SalesDocEditor.h"

#include "theme/AppStyle.h"
#include "SalesDocCustomerFields.h"
#include "SalesDocLines.h"
#include "RecentPicks.h"
#include "services/items/ItemService.h"
#include "services/parties/CustomerService.h"
#include "widgets/EditorFrame.h"
#include "widgets/UiParts.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
// Suggestions the server answers at once.
constexpr int remoteLimit = 10;
} // namespace

SalesDocEditor::SalesDocEditor(const QString &name, const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setAttribute(Qt::WA_StyledBackground);
    AppStyle::mark(this, AppStyle::Page);
    setStyleSheet(UiParts::fieldStyle());
    m_frame = new EditorFrame(this, title);
    m_runner = m_frame->runner();
}

void SalesDocEditor::_selectCustomer(const Customer &customer)
{
    m_customer->select(customer);
}

void SalesDocEditor::_makeItemSearch(const QString &hint, SalesDocSearch<Item>::Look look)
{
    QWidget *body = m_frame->body()->parentWidget();
    m_itemSearch = new QLineEdit(body);
    m_itemSearch->setObjectName(QStringLiteral("itemSearchField"));
    m_itemSearch->setPlaceholderText(hint);
    m_itemSearch->setAccessibleName(QStringLiteral("Search Item"));
    m_itemSuggestions = SalesDocSuggestions::column(body, QStringLiteral("itemSuggestions"));
    m_itemSearcher = new SalesDocSearch<Item>(m_runner, m_itemSearch, m_itemSuggestions, std::move(look),
                                              [this](const Item &item) {
                                                  RecentPicks<Item>::remember(item);
                                                  _addItem(item);
                                              });
    connect(m_itemSearch, &QLineEdit::textChanged, this, [this] { m_itemSearcher->update(); });
}

void SalesDocEditor::_searchServer(int delay)
{
    m_customer->search()->setSource(
        delay,
        [](QString text) -> QCoro::Task<QList<Customer>> {
            auto searching = CustomerService::getCustomersPaginated(remoteLimit, text, 0);
            co_return (co_await std::move(searching)).data;
        },
        &RecentPicks<Customer>::matching);
    m_itemSearcher->setSource(
        delay,
        [](QString text) -> QCoro::Task<QList<Item>> {
            auto searching = ItemService::getItemsPaginated(remoteLimit, text, 0);
            co_return (co_await std::move(searching)).items;
        },
        &RecentPicks<Item>::matching);
}

QPushButton *SalesDocEditor::_makeScanButton(QWidget *parent)
{
    auto *scan = new QPushButton(QStringLiteral("⌗"), parent);
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setToolTip(QStringLiteral("Scan barcode"));
    connect(scan, &QPushButton::clicked, this, [this] {
        SalesDocLines::scanInto(m_runner, this, [this](const Item &item) {
            RecentPicks<Item>::remember(item);
            _addItem(item);
        });
    });
    return scan;
}

void SalesDocEditor::_clearItemSearch()
{
    if (m_itemSearcher)
        m_itemSearcher->clearField();
}
