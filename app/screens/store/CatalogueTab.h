#pragma once

#include "models/Item.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QWidget>
#include <optional>

class ActionRunner;
template <typename Rows>
class LiveQuery;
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
    bool isPublished(qint64 itemId) const;
    bool hasLoaded() const;
    std::optional<QString> failure() const;

    QCoro::Task<void> _load();
    QCoro::Task<void> _toggle(Item item, bool publish);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Catalogue;
    void _render();
    void _applyFilter();
    void _renderList();
    const QList<Item> &_items() const;

    LiveQuery<Catalogue> *m_catalogue;
    QList<Item> m_shown;
    QString m_query;
    ActionRunner *m_runner;
    QVBoxLayout *m_root;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_list = nullptr;
};
