/*
 * Carries the page frame and the shared actions of a detail screen for one sales document.
 * _redraw() rebuilds the whole page from the loading flag, the load error and whether there is a
 * document, so state has to be changed before it is called. Editing and converting reload the
 * document after a success, and deleting closes the screen. They share one runner, so they cannot
 * overlap.
 */
#include "SalesDocDetailScreen.h"

#include "theme/AppStyle.h"
#include "SalesDocActions.h"
#include "widgets/Navigator.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

SalesDocDetailScreen::SalesDocDetailScreen(SalesDocDetailLook look, qint64 id, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)), m_id(id)
{
    const QString screenName = m_look.name + QStringLiteral("DetailScreen");
    setObjectName(screenName);
    setAttribute(Qt::WA_StyledBackground);
    AppStyle::mark(this, AppStyle::Page);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_runner = new ActionRunner(this);
    m_runner->setBusyChanged([this](bool busy) {
        // Cleared before _busyChanged() is called, so the handler no longer sees a conversion once
        // the runner is idle.
        if (!busy)
            m_converting = false;
        _busyChanged(busy);
    });
}

void SalesDocDetailScreen::_start()
{
    // Drawn before the load starts, so the screen is not blank while it waits.
    _redraw();
    _loadData();
}

void SalesDocDetailScreen::_redraw()
{
    UiParts::clear(m_root);
    if (!m_loading && !m_loadError && _hasDocument()) {
        _buildPage();
        return;
    }
    // Without titledWhileLoading the loading page has no app bar, and so no back button from here;
    // the error and not-found pages have one in any case.
    if (!m_loading || m_look.titledWhileLoading)
        m_root->addWidget(UiParts::appBar(this, m_look.title, [this] { Navigator::pop(this); }));
    if (m_loading) {
        m_root->addWidget(UiParts::loadingPanel(this), 1);
    } else if (m_loadError) {
        QWidget *panel = UiParts::errorPanel(this, *m_loadError, [this] {
            // Both are reset before the redraw, so the loading panel takes the error's place while
            // the retry runs.
            m_loading = true;
            m_loadError.reset();
            _redraw();
            _loadData();
        });
        panel->setObjectName(m_look.name + QStringLiteral("LoadError"));
        m_root->addWidget(panel, 1);
    } else {
        QLabel *missing = UiParts::text(m_look.notFound, this, 12, true);
        missing->setObjectName(m_look.name + QStringLiteral("NotFound"));
        missing->setAlignment(Qt::AlignCenter);
        m_root->addWidget(missing, 1);
    }
}

void SalesDocDetailScreen::_addScrolled(QWidget *titleBar, const std::function<QWidget *(QWidget *)> &buildBody)
{
    m_root->addWidget(titleBar);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is handed to the builder as parent, then takes the finished body as its
    // widget; the title bar stays outside and does not scroll.
    scroll->setWidget(buildBody(scroll));
    m_root->addWidget(scroll, 1);
}

QWidget *SalesDocDetailScreen::_bodyColumn(QWidget *parent)
{
    auto *body = new QWidget(parent);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The column is installed on the body, so callers reach it through layout().
    return body;
}

QCoro::Task<void> SalesDocDetailScreen::_edit(std::function<QWidget *()> newEditor)
{
    auto opening = SalesDocActions::openEditor(m_runner, std::move(newEditor), [this] { _loadData(); });
    co_await std::move(opening);
}

QCoro::Task<void> SalesDocDetailScreen::_deleteAsked(QString title, QString text, QString done,
                                                     std::function<QCoro::Task<void>(qint64)> remove,
                                                     std::function<QString(std::exception_ptr)> failure)
{
    // The screen pops itself as the follow-up to a successful delete, since its document is gone;
    // after a failure it stays open.
    auto deleting = SalesDocActions::deleteAsked(m_runner, {m_id}, std::move(title), std::move(text), std::move(done),
                                                 std::move(remove), std::move(failure), [this] { Navigator::pop(this); });
    co_await std::move(deleting);
}

QCoro::Task<void> SalesDocDetailScreen::_convert(std::function<QWidget *()> newEditor, Link link,
                                                 std::function<QString(std::exception_ptr)> failure)
{
    // One editor at a time: a second press while it is open does nothing. The backend refuses a
    // second invoice for the document anyway.
    if (m_runner->isBusy())
        co_return;
    auto linked = std::make_shared<bool>(false);
    // Set before the run starts, so it is already true when the runner reports busy; the handler
    // set in the constructor clears it.
    m_converting = true;
    m_runner->setFailureText(std::move(failure));
    auto pending = m_runner->run(
        [newEditor, link, linked]() -> QCoro::Task<QString> {
            // Whatever the editor closed with goes to `link`, which decides whether there is
            // anything to link.
            const QVariant result = co_await Navigator::push(newEditor());
            auto linking = link(result);
            const std::optional<QString> said = co_await std::move(linking);
            // No text means nothing was linked: the run ends without a message and the document is
            // not reloaded.
            if (!said)
                co_return QString();
            *linked = true;
            co_return *said;
        },
        [this, linked] {
            if (*linked)
                _loadData();
        });
    co_await std::move(pending);
}
