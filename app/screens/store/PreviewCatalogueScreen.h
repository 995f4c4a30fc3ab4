#pragma once

#include "models/RemoteCatalogueItem.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class ActionRunner;
class QVBoxLayout;

// What the public catalogue holds for the business: the storefront row's name and slug and the
// published items as the storefront stores them. A refresh keeps the page until the new
// content arrives.
class PreviewCatalogueScreen : public QWidget {
    Q_OBJECT
public:
    // What one load reads.
    struct Preview;
    explicit PreviewCatalogueScreen(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString businessName() const { return m_name; }
    QString slug() const { return m_slug; }
    const QList<RemoteCatalogueItem> &items() const { return m_items; }

    QCoro::Task<void> _load();

private:
    void _render();

    bool m_loading = true;
    std::optional<QString> m_failure;
    QString m_name = QStringLiteral("Store");
    QString m_slug;
    QList<RemoteCatalogueItem> m_items;
    ActionRunner *m_runner;
    QVBoxLayout *m_root;
};
