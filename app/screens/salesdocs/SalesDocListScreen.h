#pragma once

#include "services/core/LiveTable.h"
#include "widgets/ActionRunner.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class GuardedAsyncButton;
class LiveQueryBase;
class QTimer;
class QVBoxLayout;

// What a list of sales documents names and how it differs from the other kind's list.
struct SalesDocListLook {
    QString name;                   // "orders": the screen "ordersScreen", its bar "ordersBottomBar",
                                    // its failure "ordersError"
    QString noun;                   // "orders", in "Could not load orders"
    QString createText;             // the bottom bar's button: "Create Order"
    QString createName;             // "createOrderButton"
    LiveTable liveTable;            // what the list follows
    // A failed reload keeps the list shown and says nothing; else the failure stands in its place.
    bool keepsListOnFailure = false;
    // The reload after the detail screen closes shows the progress indicator.
    bool loadingAfterDetail = false;
    std::function<QWidget *()> newEditor;               // the editor of a new document
    std::function<QWidget *(qint64)> newDetail;         // the detail screen of one
    std::function<QCoro::Task<void>(qint64)> remove;    // deletes one
};

// The frame of the orders and quotations lists: the page with its bottom bar and create button,
// the search pause, and the state of the kind's live query (loading, failed, loaded). The kind's
// screen builds its body above the bar, owns the query of its rows and draws them.
class SalesDocListScreen : public QWidget {
    Q_OBJECT
public:
    bool isLoading() const;
    // Reads the rows again; without `showLoading` the list stays shown meanwhile.
    QCoro::Task<void> _loadData(bool showLoading = true);

protected:
    SalesDocListScreen(SalesDocListLook look, QWidget *parent);

    // Puts `body` above the bottom bar, draws the screen and starts the first load of `rows`
    // (which follows the kind's table); the kind's constructor ends with it.
    void _start(QWidget *body, LiveQueryBase *rows);
    virtual void _redraw() = 0;
    // The newest rows have loaded: the kind takes what it sums from them before the redraw.
    virtual void _takeRows() {}
    // The progress indicator or the failure with "Retry" that stands in the list's place on
    // `host`; none once the list has loaded.
    QWidget *_statePanel(QWidget *host);

    QCoro::Task<void> _openCreate();
    void _openDetail(std::optional<qint64> id);
    // Asks `title` and `text`, then deletes `ids` in turn; the first failure stops there and reads
    // through `failure`, success says `done` and runs `after` before the reload.
    QCoro::Task<void> _deleteAsked(QList<qint64> ids, QString title, QString text, QString done,
                                   std::function<QString(std::exception_ptr)> failure, std::function<void()> after,
                                   bool showLoading);

    const SalesDocListLook m_look;
    QTimer *m_searchTimer;
    GuardedAsyncButton *m_create;
    ActionRunner *m_runner;

private:
    void _onRowsChanged();

    LiveQueryBase *m_rows = nullptr;
    QVBoxLayout *m_outer;
};
