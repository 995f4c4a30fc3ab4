/*
 * Reads the business's storefront row and its published items, then lays them out as a catalogue
 * page. A load runs readPreview, and its success callback copies the result into the members
 * before _render rebuilds everything from them. m_loading and m_failure choose between the
 * loading, error and content pages, so they have to be set before _render is called. The refresh
 * action leaves both alone and just loads, while the error panel's retry goes back to the loading
 * page first.
 */
#include "PreviewCatalogueScreen.h"

#include "StoreParts.h"
#include "services/store/CataloguePublishingService.h"
#include "services/store/StoreSettingsService.h"
#include "theme/AppStyle.h"
#include "utils/CurrencyFormat.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/Navigator.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Collects both reads of one load, so the screen's members change together or not at all. The
// default name stands when the row is absent or its name is blank.
struct PreviewCatalogueScreen::Preview {
    QString name = QStringLiteral("Store");
    QString slug;
    QList<RemoteCatalogueItem> items;
};

namespace {
// Accepts whatever type the column holds: a string is returned as it is, null or a missing key
// gives an empty string, and a number such as 42 becomes "42".
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return {};
    return value.toVariant().toString();
}

QCoro::Task<PreviewCatalogueScreen::Preview> readPreview()
{
    PreviewCatalogueScreen::Preview preview;
    auto reading = StoreSettingsService::getRemoteBusinessRow();
    const std::optional<QJsonObject> row = co_await std::move(reading);
    // Without a row the preview keeps its default name and an empty slug, and the items are still
    // read.
    if (row) {
        const QString name = textOf(row->value(QStringLiteral("business_name")));
        // Trimming serves the test only; a name that passes keeps its own spaces.
        if (!name.trimmed().isEmpty())
            preview.name = name;
        preview.slug = textOf(row->value(QStringLiteral("catalogue_slug")));
    }
    // Starts after the row has been read. If either read throws, no preview is returned and the
    // members stay as they were.
    auto items = CataloguePublishingService::getRemotePublishedCatalogueItems();
    preview.items = co_await std::move(items);
    co_return preview;
}
} // namespace

PreviewCatalogueScreen::PreviewCatalogueScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewCatalogueScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    AppStyle::mark(this, AppStyle::Page);
    m_runner = new ActionRunner(this);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // m_loading starts out true, so this puts up the loading panel that stays while the first load
    // runs.
    _render();
    _load();
}

QCoro::Task<void> PreviewCatalogueScreen::_load()
{
    // Runs on success only. Clearing m_failure matters when a refresh started from the error page
    // succeeds, because _render would otherwise draw the error again.
    auto loading = m_runner->load(&readPreview, [this](Preview preview) {
        m_name = preview.name;
        m_slug = preview.slug;
        m_items = preview.items;
        m_loading = false;
        m_failure.reset();
        _render();
    });
    // Holds the failure's text, or nothing when the load succeeded and the callback has already
    // drawn the page.
    const std::optional<QString> failure = co_await std::move(loading);
    if (!failure)
        co_return;
    // A failed first read takes the page's place; a failed refresh keeps the page and says so.
    if (m_loading || m_failure) {
        // m_failure is tested too because a refresh from the error page leaves m_loading false.
        // There is still no content to keep then, so the new failure replaces the old one on the
        // page.
        m_loading = false;
        m_failure = failure;
        _render();
    } else {
        // The name, slug and items are untouched here, so the page goes on showing the last good
        // load.
        m_runner->say(*failure);
    }
}

void PreviewCatalogueScreen::_render()
{
    UiParts::clear(m_root);
    // Built before the early returns below, so going back and refreshing remain possible while the
    // page is loading or has failed.
    ScreenTopBar *bar = UiParts::appBar(this, QStringLiteral("Public Catalogue Preview"), [this] { Navigator::pop(this); });
    connect(bar->addAction(QStringLiteral("\u27F3"), QStringLiteral("Refresh"), QStringLiteral("previewRefresh")),
            &QPushButton::clicked, this, [this] { _load(); });
    m_root->addWidget(bar);
    if (m_loading) {
        m_root->addWidget(UiParts::loadingPanel(this), 1);
        return;
    }
    if (m_failure) {
        // Unlike the app bar's refresh, retry has no content worth keeping. It resets both flags
        // and renders first, so the loading panel replaces the error while the load runs.
        QWidget *panel = UiParts::errorPanel(this, *m_failure, [this] {
            m_failure.reset();
            m_loading = true;
            _render();
            _load();
        });
        panel->setObjectName(QStringLiteral("previewLoadError"));
        m_root->addWidget(panel, 1);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("previewScroll"));
    QVBoxLayout *list = UiParts::cardList(scroll, QStringLiteral("previewColumn"));
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(12);
    // The widget that carries the list's layout; the header and cards are created as its children.
    QWidget *host = list->parentWidget();

    QFrame *header = UiParts::card(host);
    header->setObjectName(QStringLiteral("previewHeader"));
    QLabel *name = UiParts::text(m_name, header, 18, true);
    name->setObjectName(QStringLiteral("previewBusinessName"));
    header->layout()->addWidget(name);
    header->layout()->addWidget(UiParts::muted(QStringLiteral("This is how your public catalogue can appear to customers."), header));
    if (!m_slug.isEmpty()) {
        QLabel *slug = UiParts::text(QStringLiteral("Slug: ") + m_slug, header, 10);
        slug->setObjectName(QStringLiteral("previewSlug"));
        AppStyle::mark(slug, AppStyle::Hint);
        header->layout()->addWidget(slug);
    }
    list->addWidget(header);
    list->addWidget(UiParts::text(QStringLiteral("Published Products"), host, 13, true));

    // The header stays above this panel, and the loop below then has nothing to add.
    if (m_items.isEmpty()) {
        QFrame *empty = StoreParts::emptyState(host, AppGlyphs::shop, QStringLiteral("No published products yet"),
                                               QStringLiteral("Turn ON product publish toggles in DizuRovuraza → Catalogue and sync them first."));
        empty->setObjectName(QStringLiteral("previewEmpty"));
        list->addWidget(empty);
    }
    // Goes by index because the position names the card: the first is "previewItem:0".
    for (int i = 0; i < m_items.size(); ++i) {
        const RemoteCatalogueItem &item = m_items[i];
        QFrame *card = UiParts::card(host);
        card->setObjectName(QStringLiteral("previewItem:%1").arg(i));
        QLabel *itemName = UiParts::text(item.itemName, card, 12, true);
        itemName->setObjectName(QStringLiteral("previewItemName"));
        card->layout()->addWidget(itemName);
        auto *tags = new QHBoxLayout;
        tags->setSpacing(6);
        // A blank category gets no tag, while the unit and stock tags are added for each item.
        if (!item.category.trimmed().isEmpty())
            tags->addWidget(StoreParts::tag(card, item.category, QStringLiteral("brand")));
        tags->addWidget(StoreParts::tag(card, item.unitOfMeasure, QStringLiteral("brand")));
        QLabel *stock = StoreParts::tag(card, item.inStock ? QStringLiteral("In Stock") : QStringLiteral("Out of Stock"),
                                        item.inStock ? QStringLiteral("inStock") : QStringLiteral("outOfStock"));
        stock->setObjectName(QStringLiteral("previewStock"));
        tags->addWidget(stock);
        tags->addStretch();
        // QLayout offers no addLayout, hence the cast. It relies on UiParts::card giving its frame
        // a QVBoxLayout, and must change if that does.
        static_cast<QVBoxLayout *>(card->layout())->addLayout(tags);
        QLabel *price = UiParts::text(CurrencyFormat::format(item.sellPrice), card, 15, true);
        price->setObjectName(QStringLiteral("previewPrice"));
        card->layout()->addWidget(price);
        if (!item.taxNote.isEmpty()) {
            QLabel *tax = UiParts::muted(item.taxNote, card);
            tax->setObjectName(QStringLiteral("previewTax"));
            card->layout()->addWidget(tax);
        }
        // Items without a SKU get no line at all, rather than a label with nothing after it.
        if (!item.sku.trimmed().isEmpty()) {
            QLabel *sku = UiParts::muted(QStringLiteral("SKU: ") + item.sku, card);
            sku->setObjectName(QStringLiteral("previewSku"));
            card->layout()->addWidget(sku);
        }
        list->addWidget(card);
    }
    list->addStretch();
    m_root->addWidget(scroll, 1);
}
