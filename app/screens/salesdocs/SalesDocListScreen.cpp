/*
 * Holds the behaviour shared by the document lists, with texts, factories and the delete function
 * supplied by SalesDocListLook. A derived screen builds its body, then calls _start, which stores
 * the query, adds the bottom bar and begins loading. From then on each change of the query arrives
 * in _onRowsChanged and leads to the derived _redraw, which can use _statePanel to decide what
 * stands in the list's place. Creating, opening and deleting go through m_runner and end in
 * _loadData.
 */
#include "SalesDocListScreen.h"

#include "theme/AppStyle.h"
#include "SalesDocActions.h"
#include "services/core/LiveQuery.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/Navigator.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

// Stops short of the body and the first load, because _redraw is pure virtual and a base
// constructor cannot reach the derived version. Until _start has run, m_create is not set and
// m_rows is null.
SalesDocListScreen::SalesDocListScreen(SalesDocListLook look, QWidget *parent) : QWidget(parent), m_look(std::move(look))
{
    const QString screenName = m_look.name + QStringLiteral("Screen");
    setObjectName(screenName);
    setAttribute(Qt::WA_StyledBackground);
    // The sheet draws the fields inside and the bottom bar by the screen's name (salesSheet).
    AppStyle::mark(this, AppStyle::Page);
    // Nothing here starts this timer; that is left to the derived screen. Starting it again
    // restarts the 400 ms, so keystrokes at 0, 200 and 350 ms would cause one load, at 750 ms,
    // without the loading panel.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(400);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { _loadData(false); });
    m_runner = new ActionRunner(this);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
}

void SalesDocListScreen::_start(QWidget *body, LiveQueryBase *rows)
{
    m_rows = rows;
    // Connected before the first load begins, so that no change it reports is missed.
    connect(m_rows, &LiveQueryBase::changed, this, &SalesDocListScreen::_onRowsChanged);
    m_outer->addWidget(body, 1);
    auto *bottom = new QFrame(this);
    const QString barName = m_look.name + QStringLiteral("BottomBar");
    bottom->setObjectName(barName);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(20, 10, 20, 10);
    m_create = new GuardedAsyncButton(m_look.createText, QStringLiteral("+"), [this] { return _openCreate(); }, bottom);
    m_create->setObjectName(m_look.createName);
    bottomRow->addWidget(m_create);
    m_outer->addWidget(bottom);

    // Draws once before loading, so the screen has content while the first answer is awaited.
    // m_rows must be set by then, since drawing may ask for the state.
    _redraw();
    _loadData(true);
}

// Counts as loading before _start has supplied a query. _loadData has no such check and must not
// be called that early.
bool SalesDocListScreen::isLoading() const
{
    return !m_rows || m_rows->isLoading();
}

QCoro::Task<void> SalesDocListScreen::_loadData(bool showLoading)
{
    return showLoading ? m_rows->reload() : m_rows->refresh();
}

void SalesDocListScreen::_onRowsChanged()
{
    // _takeRows is skipped while loading or after a failure, so sums taken from the rows keep
    // their last values; the redraw happens in every state.
    if (m_rows->state() == LiveQueryBase::State::loaded)
        _takeRows();
    _redraw();
}

// Null means the list itself should be drawn. A failure after an earlier successful load also
// gives null when keepsListOnFailure is set; without that flag, or before anything has loaded, the
// error panel appears. Its retry loads with the progress indicator.
QWidget *SalesDocListScreen::_statePanel(QWidget *host)
{
    if (isLoading())
        return UiParts::loadingPanel(host);
    // A first failure must not pass for an empty list.
    if (!m_rows->isFailed() || (m_look.keepsListOnFailure && m_rows->hasLoaded()))
        return nullptr;
    QWidget *panel = UiParts::errorPanel(host, QStringLiteral("Could not load ") + m_look.noun + QStringLiteral("\n") + m_rows->failure(),
                                         [this] { _loadData(true); });
    panel->setObjectName(m_look.name + QStringLiteral("Error"));
    return panel;
}

QCoro::Task<void> SalesDocListScreen::_openCreate()
{
    auto opening = SalesDocActions::openEditor(m_runner, m_look.newEditor, [this] { _loadData(true); });
    co_await std::move(opening);
}

// A row without an id, or a click while the runner is busy, opens nothing, so a second click does
// not stack another detail screen.
void SalesDocListScreen::_openDetail(std::optional<qint64> id)
{
    if (!id || m_runner->isBusy())
        return;
    const qint64 documentId = *id;
    const std::function<QWidget *(qint64)> newDetail = m_look.newDetail;
    m_runner->setFailureText({});
    // The task lasts as long as the detail screen is open, so the reload that follows picks up
    // what was changed there.
    m_runner->run(
        [documentId, newDetail]() -> QCoro::Task<QString> {
            QWidget *detail = newDetail(documentId);
            co_await Navigator::push(detail);
            co_return QString();
        },
        [this] { _loadData(m_look.loadingAfterDetail); });
}

QCoro::Task<void> SalesDocListScreen::_deleteAsked(QList<qint64> ids, QString title, QString text, QString done,
                                                   std::function<QString(std::exception_ptr)> failure,
                                                   std::function<void()> after, bool showLoading)
{
    // `after` may be empty, hence the test before calling it. It runs ahead of _loadData, so state
    // it resets is already in place when the rows are read again.
    auto deleting = SalesDocActions::deleteAsked(m_runner, std::move(ids), std::move(title), std::move(text), std::move(done),
                                                 m_look.remove, std::move(failure), [this, after, showLoading] {
                                                     if (after)
                                                         after();
                                                     _loadData(showLoading);
                                                 });
    co_await std::move(deleting);
}
