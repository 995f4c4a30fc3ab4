#pragma once

#include "widgets/ActionRunner.h"

#include <QCoroTask>
#include <QVBoxLayout>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>

// What a sales document's detail page names and how it differs from the other kind's.
struct SalesDocDetailLook {
    QString name;               // "order": the screen "orderDetailScreen", its failure "orderLoadError",
                                // its absence "orderNotFound"
    QString title;              // the title bar over a page without its document: "Order Details"
    QString notFound;           // "Order not found"
    bool titledWhileLoading = false;   // the title bar stands over the progress indicator
};

// The frame of the order and quotation detail pages: the progress, failure and not-found pages,
// loads that keep what is shown when a reload fails, and the editing, deleting and converting
// that both kinds run. The kind's page draws its document.
class SalesDocDetailScreen : public QWidget {
    Q_OBJECT
public:
    bool isLoading() const { return m_loading; }
    // The invoice editor opened from here is still open: another press opens no second one.
    bool isConverting() const { return m_converting; }

    // Reads the document into the page; run at start and after every change.
    virtual QCoro::Task<void> _loadData() = 0;

protected:
    SalesDocDetailScreen(SalesDocDetailLook look, qint64 id, QWidget *parent);

    // Draws the page and starts the first load; the kind's constructor ends with it.
    void _start();
    void _redraw();
    static QWidget *_bodyColumn(QWidget *parent);
    virtual bool _hasDocument() const = 0;
    // Adds the page of the loaded document to m_root.
    virtual void _buildPage() = 0;
    virtual void _busyChanged(bool busy) { Q_UNUSED(busy); }
    // Adds `titleBar`, and under it the body `buildBody` makes on a scrolling area.
    void _addScrolled(QWidget *titleBar, const std::function<QWidget *(QWidget *)> &buildBody);
    // A document's body on `parent`: one column, filled by the kind's `parts` top to bottom.
    template <typename Kind>
    QWidget *_body(QWidget *parent, std::initializer_list<void (Kind::*)(QWidget *body, QVBoxLayout *column)> parts)
    {
        QWidget *body = _bodyColumn(parent);
        for (auto add : parts)
            (static_cast<Kind *>(this)->*add)(body, static_cast<QVBoxLayout *>(body->layout()));
        static_cast<QVBoxLayout *>(body->layout())->addStretch();
        return body;
    }

    // Runs `read` (which must not touch the page), then `show` with its answer and redraws. A
    // failed first load stands in the page's place; a failed reload keeps the page and is said.
    template <typename Read, typename Show>
    QCoro::Task<void> _loadWith(Read read, Show show);

    // Opens the editor `newEditor` makes and reloads when it closes having saved.
    QCoro::Task<void> _edit(std::function<QWidget *()> newEditor);
    // Asks `title` and `text`, deletes the document with `remove` and closes the page.
    QCoro::Task<void> _deleteAsked(QString title, QString text, QString done, std::function<QCoro::Task<void>(qint64)> remove,
                                   std::function<QString(std::exception_ptr)> failure);
    // What ties the invoice the editor answered with to the document: answers what to say, none
    // when no invoice was made.
    using Link = std::function<QCoro::Task<std::optional<QString>>(QVariant editorResult)>;
    // Opens the invoice editor `newEditor` makes, unless an action runs; after a link the page
    // reloads.
    QCoro::Task<void> _convert(std::function<QWidget *()> newEditor, Link link,
                               std::function<QString(std::exception_ptr)> failure);

    const SalesDocDetailLook m_look;
    const qint64 m_id;
    bool m_loading = true;
    bool m_converting = false;
    std::optional<QString> m_loadError;
    ActionRunner *m_runner;
    QVBoxLayout *m_root;
};

template <typename Read, typename Show>
QCoro::Task<void> SalesDocDetailScreen::_loadWith(Read read, Show show)
{
    auto pending = m_runner->load(std::move(read), [this, show = std::move(show)](auto value) {
        show(std::move(value));
        m_loadError.reset();
        m_loading = false;
        _redraw();
    });
    const std::optional<QString> failure = co_await std::move(pending);
    // A failure is answered only while the page is open.
    if (!failure)
        co_return;
    if (m_loading || !_hasDocument())
        m_loadError = *failure;
    else
        m_runner->say(*failure);
    m_loading = false;
    _redraw();
}
