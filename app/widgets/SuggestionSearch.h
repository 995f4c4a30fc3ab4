#pragma once

#include "widgets/RecordSearch.h"
#include "widgets/SuggestionList.h"

#include <QLineEdit>
#include <QList>
#include <QObject>
#include <functional>

// The records a search field suggests, a row each in a SuggestionList under it: the shared
// look-up (RecordSearch) finds them, and a chosen row (a click, or Enter after Down and Up in the
// field) answers its record. The list shows only while the field has the keyboard and there is
// something to suggest.
template <typename Record>
class SuggestionSearch : public QObject {
public:
    using Row = std::function<QString(const Record &)>;
    using Picked = std::function<void(const Record &)>;

    SuggestionSearch(ActionRunner *runner, QLineEdit *field, SuggestionList *list, Row row, Picked picked)
        : QObject(field), m_field(field), m_list(list), m_row(std::move(row)), m_picked(std::move(picked)),
          m_search(new RecordSearch<Record>(runner, this, [this](const QList<Record> &found) { _show(found); }))
    {
        m_list->followFocusOf(field);
        m_list->hide();
        connect(m_list, &SuggestionList::chosenAt, this, [this](int row) {
            if (row < 0 || row >= m_found.size())
                return;
            // A copy: taking the pick usually empties the list, and the record with it.
            const Record picked = m_found[row];
            m_picked(picked);
        });
    }

    void setSource(typename RecordSearch<Record>::Source source) { m_search->setSource(std::move(source)); }

    // Looks `query` up after the source's pause; an empty one empties the list at once.
    void search(const QString &query) { m_search->search(query); }
    // Nothing on its way is shown any more.
    void cancel() { m_search->cancel(); }
    // Nothing on its way, and nothing suggested.
    void dismiss() { m_search->dismiss(); }

    // What the list suggests now.
    const QList<Record> &found() const { return m_found; }

private:
    void _show(const QList<Record> &found)
    {
        m_found = found;
        QStringList rows;
        for (const Record &record : found)
            rows.append(m_row(record));
        m_list->setSuggestions(rows);
        m_list->setVisible(!rows.isEmpty() && m_field->hasFocus());
    }

    QLineEdit *m_field;
    SuggestionList *m_list;
    Row m_row;
    Picked m_picked;
    RecordSearch<Record> *m_search;
    QList<Record> m_found;
};
