#pragma once

// A signed-in owner's business (ItemsTestWorld) with what the public site would hold for it:
// the storefront prepared under a slug, published items, and customers' orders with their
// lines, written with full rights as the site's own writes would leave them. Links the screens
// open are kept instead of reaching a desktop program.
#include "AwaitTask.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "services/core/UrlLauncher.h"
#include "widgets/NavigatorHost.h"

#include <QLabel>
#include <QList>
#include <QUrl>

struct StoreScreenWorld : ItemsTestWorld {
    struct OrderLine {
        QString name, sku;
        double price = 0, quantity = 0;
    };

    QString slug = QStringLiteral("meena-stores-") + businessId.left(8);
    QList<QUrl> opened;
    bool linksOpen = true;
    CreateInvoiceScreen::DocumentSteps previousSteps = CreateInvoiceScreen::documentSteps();

    StoreScreenWorld()
    {
        UrlLauncher::setLaunchForTesting([this](const QUrl &url) {
            opened.append(url);
            return linksOpen;
        });
        // A saved invoice's PDF and preview stand in as a named page.
        CreateInvoiceScreen::documentSteps().make = [](Invoice invoice, QList<InvoiceLine>) -> QCoro::Task<InvoiceDocument> {
            co_return InvoiceDocument{QByteArray("%PDF-1.4"), invoice.invoiceNumber + ".pdf"};
        };
        CreateInvoiceScreen::documentSteps().preview = [](const InvoiceDocument &, const QString &number) {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("previewOf:") + number);
            return page;
        };
    }
    ~StoreScreenWorld()
    {
        UrlLauncher::setLaunchForTesting({});
        CreateInvoiceScreen::documentSteps() = previousSteps;
    }

    // The first value the statement answers, empty when it answers no row.
    static QString sql(const QByteArray &statement, const QList<PgParam> &params)
    {
        const PgResult result = TestBackend::admin()->exec(statement, params);
        return result.rows() > 0 ? result.text(0, 0) : QString();
    }

    // The storefront row prepared with the slug, the store on or off.
    void prepareStorefront(bool enabled = true)
    {
        sql("UPDATE businesses SET catalogue_slug = $2, storefront_enabled = $3::boolean WHERE id = $1",
            {businessId.toUtf8(), slug.toUtf8(), QByteArray(enabled ? "true" : "false")});
        sql("INSERT INTO catalogue_sync_meta (business_id, user_id, business_remote_id, catalogue_slug, mini_commerce_enabled) "
            "VALUES ($1::uuid, $2::uuid, $1::text, $3, $4::boolean) "
            "ON CONFLICT (business_id) DO UPDATE SET business_remote_id = $1::text, catalogue_slug = $3, "
            "  mini_commerce_enabled = $4::boolean",
            {businessId.toUtf8(), owner.id.toUtf8(), slug.toUtf8(), QByteArray(enabled ? "true" : "false")});
    }

    void publishSwitch(qint64 itemId, bool published)
    {
        sql("INSERT INTO catalogue_publish_items (business_id, user_id, item_id, is_published) "
            "VALUES ($1, $2, $3::bigint, $4::boolean)",
            {businessId.toUtf8(), owner.id.toUtf8(), QByteArray::number(itemId), QByteArray(published ? "true" : "false")});
    }
    bool isPublished(qint64 itemId) const
    {
        return sql("SELECT coalesce(bool_or(is_published), false) FROM catalogue_publish_items "
                   "WHERE business_id = $1 AND item_id = $2::bigint",
                   {businessId.toUtf8(), QByteArray::number(itemId)}) == QLatin1String("t");
    }

    // A row of the storefront's catalogue; answers its id.
    QString storefrontItem(const QString &name, double price, bool published, bool inStock, const QString &category = {},
                           const QString &sku = {}, const QString &changedAt = QStringLiteral("now()"))
    {
        return sql("INSERT INTO catalogue_items (business_id, item_name, sku, category, unit_of_measure, sell_price, "
                   "  in_stock, is_published, updated_at) "
                   "VALUES ($1, $2, $3, $4, 'Kg', $5::numeric, $6::boolean, $7::boolean, " + changedAt.toUtf8() + ") RETURNING id",
                   {businessId.toUtf8(), name.toUtf8(), sku.toUtf8(), category.toUtf8(), QByteArray::number(price),
                    QByteArray(inStock ? "true" : "false"), QByteArray(published ? "true" : "false")});
    }

    // A customer's order as the public site writes it; answers its storefront id.
    QString placeOrder(const QString &customer, const QString &phone, const QList<OrderLine> &lines,
                       const QString &createdAt = QStringLiteral("now()"))
    {
        double total = 0;
        for (const OrderLine &line : lines)
            total += line.price * line.quantity;
        const QString id = sql("INSERT INTO catalogue_orders (business_id, customer_name, customer_phone, customer_address, "
                               "  customer_note, grand_total, created_at) "
                               "VALUES ($1, $2, $3, '12 MG Road, Kochi', 'State: Kerala', $4::numeric, " + createdAt.toUtf8()
                                   + ") RETURNING id",
                               {businessId.toUtf8(), customer.toUtf8(), phone.toUtf8(), QByteArray::number(total, 'f', 2)});
        // Line ids as the order function numbers them, so the lines keep the order they were placed in.
        int position = 0;
        for (const OrderLine &line : lines)
            sql("INSERT INTO catalogue_order_items (id, business_id, order_id, item_name_snapshot, sku_snapshot, "
                "  unit_of_measure_snapshot, sell_price_snapshot, quantity, line_total) "
                "VALUES ($2 || '-' || lpad($8, 3, '0'), $1, $2, $3, $4, 'Piece', $5::numeric, $6::numeric, $7::numeric) "
                "RETURNING id",
                {businessId.toUtf8(), id.toUtf8(), line.name.toUtf8(), line.sku.toUtf8(), QByteArray::number(line.price),
                 QByteArray::number(line.quantity), QByteArray::number(line.price * line.quantity),
                 QByteArray::number(++position)});
        return id;
    }

    QString storefrontStatus(const QString &remoteId) const
    {
        return sql("SELECT order_status FROM catalogue_orders WHERE id = $1", {remoteId.toUtf8()});
    }
    QString localStatus(const QString &remoteId) const
    {
        return sql("SELECT order_status FROM online_orders WHERE business_id = $1 AND remote_order_id = $2",
                   {businessId.toUtf8(), remoteId.toUtf8()});
    }
    int invoiceCount() const
    {
        return sql("SELECT count(*) FROM invoices WHERE business_id = $1", {businessId.toUtf8()}).toInt();
    }
};

// A window that holds the screen stack.
struct StoreWindow {
    NavigatorHost host;
    StoreWindow()
    {
        host.resize(1280, 900);
        host.show();
    }
};

// Widgets a redraw removed go at the next deferred delete; a person no longer sees them.
inline void flushDeletes()
{
    settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QString labelText(const QObject *root, const QString &name)
{
    flushDeletes();
    auto *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(none)");
}

// Whether some label under `root` reads `text` exactly.
inline bool showsText(const QObject *root, const QString &text)
{
    flushDeletes();
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->text() == text && label->isVisibleTo(label->window()))
            return true;
    return false;
}
