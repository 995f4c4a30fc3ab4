#pragma once

#include "models/Customer.h"
#include "models/Item.h"
#include "widgets/ActionRunner.h"
#include "widgets/RecordSearch.h"
#include "widgets/UiParts.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace SalesDocMatch {
// Whether the record holds `needle` (already lower case) in a field a shopkeeper searches by.
bool matches(const PartyRecord &party, const QString &needle);
bool matches(const Item &item, const QString &needle);
} // namespace SalesDocMatch

namespace SalesDocSuggestions {
// An empty column named `name`, for suggestions to stand in (its parentWidget()).
QVBoxLayout *column(QWidget *parent, const QString &name);
} // namespace SalesDocSuggestions

// The suggestions under a search field of the order and quotation editors: the shared
// look-up (RecordSearch) showing what it finds as buttons. A pressed suggestion answers its
// record.
template <typename Record>
class SalesDocSearch : public QObject {
public:
    // How the suggestions read.
    struct Look {
        int limit = 0;                                  // recent picks shown at the most
        std::function<QString(const Record &)> label;
        QString buttonName;                             // the sheet styles them by it
    };
    using Remote = typename RecordSearch<Record>::Remote;
    // What the suggestions stand on when the server fails: the text typed, at most `limit`.
    using Fallback = std::function<QList<Record>(const QString &, int)>;

    SalesDocSearch(ActionRunner *runner, QLineEdit *field, QVBoxLayout *list, Look look,
                   std::function<void(const Record &)> picked)
        : QObject(field), m_field(field), m_list(list), m_look(std::move(look)), m_picked(std::move(picked)),
          m_search(new RecordSearch<Record>(runner, this, [this](const QList<Record> &found) { _show(found); }))
    {
    }

    // Where matches come from: `remote`, `delay` ms after the last key (0 for at once), and
    // `fallback` when it fails.
    void setSource(int delay, Remote remote, Fallback fallback)
    {
        typename RecordSearch<Record>::Fallback recent;
        if (fallback)
            recent = [fallback = std::move(fallback), limit = m_look.limit](const QString &needle) {
                return fallback(needle, limit);
            };
        m_search->setSource({delay, std::move(remote), std::move(recent),
                             QStringLiteral("Could not search (%1). Showing recent picks.")});
    }

    // The field's text changed.
    void update() { m_search->search(m_field->text().trimmed().toLower()); }

    // The field emptied and left, with no suggestions under it.
    void clearField()
    {
        dismiss();
        m_field->clear();
        m_field->clearFocus();
    }

    // No suggestions, and none on their way.
    void dismiss() { m_search->dismiss(); }

private:
    void _show(const QList<Record> &records)
    {
        UiParts::clear(m_list);
        for (const Record &record : records) {
            auto *button = new QPushButton(m_look.label(record), m_list->parentWidget());
            button->setObjectName(m_look.buttonName);
            connect(button, &QPushButton::clicked, this, [this, record] { m_picked(record); });
            m_list->addWidget(button);
        }
        // The list grows under the field, which may sit low in a scrolling form: the form
        // scrolls the list into view once it is laid out.
        if (!records.isEmpty())
            QTimer::singleShot(0, m_list->parentWidget(), [list = m_list->parentWidget(), field = m_field] { _reveal(list, field); });
    }

    // Scrolls the form holding `list` so it shows, keeping `field` in view where both do not fit.
    static void _reveal(QWidget *list, QWidget *field)
    {
        for (QWidget *up = list->parentWidget(); up; up = up->parentWidget()) {
            auto *scroll = qobject_cast<QScrollArea *>(up);
            if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(list))
                continue;
            if (QLayout *layout = scroll->widget()->layout())
                layout->activate();
            scroll->ensureWidgetVisible(list, 0, 8);
            scroll->ensureWidgetVisible(field, 0, 8);
            return;
        }
    }

    QLineEdit *m_field;
    QVBoxLayout *m_list;
    Look m_look;
    std::function<void(const Record &)> m_picked;
    RecordSearch<Record> *m_search;
};
