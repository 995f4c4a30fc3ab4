#pragma once

#include "models/Item.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QWidget>
#include <optional>

class ActionRunner;
class QLineEdit;
class QVBoxLayout;

// The store's catalogue: every active item with a switch that publishes it to the public
// catalogue, searched by name, SKU or category. A switch shows the stored state: it moves only
// after the change was saved and the tab read again.
class CatalogueTab : public QWidget {
    Q_OBJECT
public:
    explicit CatalogueTab(QWidget *parent = nullptr);

    const QList<Item> &shownItems() const { return m_shown; }
    bool isPublished(qint64 itemId) const { return m_published.contains(itemId); }
    bool hasLoaded() const { return m_loaded; }
    const std::optional<QString> &failure() const { return m_failure; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _toggle(Item item, bool publish);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Catalogue;
    void _render();
    void _applyFilter();
    void _renderList();

    QList<Item> m_items;
    QList<Item> m_shown;
    QSet<qint64> m_published;
    QString m_query;
    bool m_loaded = false;
    std::optional<QString> m_failure;
    ActionRunner *m_runner;
    QVBoxLayout *m_root;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_list = nullptr;
};
