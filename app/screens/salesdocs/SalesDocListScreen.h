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
// the search pause, the live reloads, and loads of which only the newest answer is shown. The
// kind's screen builds its body above the bar, draws its content and reads its rows.
class SalesDocListScreen : public QWidget {
    Q_OBJECT
public:
    bool isLoading() const { return m_loading; }
    virtual QCoro::Task<void> _loadData(bool showLoading = true) = 0;

protected:
    SalesDocListScreen(SalesDocListLook look, QWidget *parent);

    // Puts `body` above the bottom bar, draws the screen and starts the first load and the live
    // reloads; the kind's constructor ends with it.
    void _start(QWidget *body);
    virtual void _redraw() = 0;

    // Runs `read` (which must not touch the screen), then `show` with its answer and redraws,
    // unless a newer load started meanwhile. A failed first load stands in the list's place.
    template <typename Read, typename Show>
    QCoro::Task<void> _loadList(bool showLoading, Read read, Show show);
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
    bool m_loading = true;
    std::optional<QString> m_error;   // a failed load, shown instead of the list
    QTimer *m_searchTimer;
    GuardedAsyncButton *m_create;
    ActionRunner *m_runner;

private:
    void _showFailure(const QString &failure);

    bool m_loadedOnce = false;
    int m_generation = 0;
    QVBoxLayout *m_outer;
};

template <typename Read, typename Show>
QCoro::Task<void> SalesDocListScreen::_loadList(bool showLoading, Read read, Show show)
{
    const int generation = ++m_generation;
    if (showLoading) {
        m_loading = true;
        _redraw();
    }
    auto pending = m_runner->load(std::move(read), [this, generation, show = std::move(show)](auto value) {
        // Loads overlap (typing, realtime, actions): only the newest one's answer is shown.
        if (generation != m_generation)
            return;
        show(std::move(value));
        m_loading = false;
        m_loadedOnce = true;
        m_error.reset();
        _redraw();
    });
    const std::optional<QString> failure = co_await std::move(pending);
    // A failure is answered only while the screen is open.
    if (!failure || generation != m_generation)
        co_return;
    _showFailure(*failure);
}
