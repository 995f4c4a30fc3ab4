#pragma once

#include "widgets/ActionRunner.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// The look-up behind a search field of the document editors (customers, suppliers, items):
// what is typed waits a pause after the last key (or none), then the server is asked, and only
// the newest search's answer is shown. When the server cannot be asked, the fallback (the
// recently picked records) answers instead and the user is told why. How the answer shows is
// the editor's own.
template <typename Record>
class RecordSearch : public QObject {
public:
    using Remote = std::function<QCoro::Task<QList<Record>>(QString)>;
    using Fallback = std::function<QList<Record>(const QString &)>;
    using Show = std::function<void(const QList<Record> &)>;

    struct Source {
        int delay = 0;              // ms after the last key; 0 asks at once
        Remote remote;
        Fallback fallback;
        QString fallbackNote;       // said when the server failed; %1 is why
    };

    RecordSearch(ActionRunner *runner, QObject *parent, Show show)
        : QObject(parent), m_runner(runner), m_show(std::move(show)), m_timer(new QTimer(this))
    {
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] { _lookUp(); });
    }

    void setSource(Source source)
    {
        m_source = std::move(source);
        m_timer->setInterval(m_source.delay);
    }

    // Looks `query` up after the pause; an empty one shows nothing at once.
    void search(const QString &query)
    {
        m_query = query;
        if (query.isEmpty())
            dismiss();
        else if (m_source.delay > 0)
            m_timer->start();
        else
            _lookUp();
    }

    // Nothing on its way is shown any more.
    void cancel()
    {
        m_timer->stop();
        ++m_run;
    }

    // Nothing on its way, and nothing shown.
    void dismiss()
    {
        cancel();
        m_show({});
    }

private:
    void _lookUp()
    {
        const int run = ++m_run;
        if (m_query.isEmpty() || !m_source.remote) {
            m_show({});
            return;
        }
        _ask(run, m_query);
    }

    QCoro::Task<void> _ask(int run, QString query)
    {
        QPointer<RecordSearch> self(this);
        auto pending = m_runner->load([remote = m_source.remote, query] { return remote(query); },
                                      [self, run](QList<Record> found) {
                                          if (self && run == self->m_run)
                                              self->m_show(found);
                                      });
        const std::optional<QString> failure = co_await std::move(pending);
        // Answered only while the screen is open, and only for the newest search.
        if (!failure || !self || run != m_run)
            co_return;
        m_runner->say(m_source.fallbackNote.arg(*failure));
        m_show(m_source.fallback ? m_source.fallback(query) : QList<Record>());
    }

    ActionRunner *m_runner;
    Show m_show;
    QTimer *m_timer;
    Source m_source;
    QString m_query;
    int m_run = 0;
};
