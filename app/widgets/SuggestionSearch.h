#pragma once

#include "widgets/RecordSearch.h"
#include "widgets/SuggestionList.h"

#include <QLineEdit>
#include <QList>
#include <QObject>
#include <functional>

// Whose search it is: typing shows its answer only while the field has the keyboard, while one
// the program started (a name a prefill wrote) shows it wherever the keyboard is.
enum class SuggestionsShown { withFocus, always };

// The records a search field suggests, a row each in a SuggestionList under it: the shared
// look-up (RecordSearch) finds them, and a chosen row (a click, or Enter after Down and Up in the
// field) answers its record. The list shows while the field has the keyboard and there is
// something to suggest, and opens again on a press on the field.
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
        // By row, not by text: two records may read alike.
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
    void search(const QString &query, SuggestionsShown shown = SuggestionsShown::withFocus)
    {
        m_shown = shown;
        m_search->search(query);
    }
    // Nothing on its way is shown any more.
    void cancel() { m_search->cancel(); }
    // Nothing on its way, and nothing suggested.
    void dismiss() { m_search->dismiss(); }
    // Writes the rows again, for a row function whose inputs changed; shown or hidden as before.
    void refreshRows() { m_list->setSuggestions(_rows()); }

    // What the list suggests now.
    const QList<Record> &found() const { return m_found; }

private:
    QStringList _rows() const
    {
        QStringList rows;
        for (const Record &record : m_found)
            rows.append(m_row(record));
        return rows;
    }

    void _show(const QList<Record> &found)
    {
        m_found = found;
        m_list->setSuggestions(_rows());
        m_list->setVisible(!found.isEmpty() && (m_shown == SuggestionsShown::always || m_field->hasFocus()));
    }

    QLineEdit *m_field;
    SuggestionList *m_list;
    Row m_row;
    Picked m_picked;
    RecordSearch<Record> *m_search;
    QList<Record> m_found;
    SuggestionsShown m_shown = SuggestionsShown::withFocus;
};
