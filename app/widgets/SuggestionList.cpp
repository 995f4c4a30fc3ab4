#include "SuggestionList.h"

#include "theme/AppColors.h"

#include <QPointer>
#include <QTimer>

SuggestionList::SuggestionList(QWidget *parent, int maxRows) : QListWidget(parent), m_maxRows(maxRows)
{
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A click, a double click or Enter on a row chooses it, once. Delivered from the event
    // loop: the row may be gone by the time a listener refills the list.
    auto choose = [this](QListWidgetItem *row) {
        if (m_choosing)
            return;
        m_choosing = true;
        const QString text = row->text();
        QTimer::singleShot(0, this, [this, text] {
            m_choosing = false;
            emit chosen(text);
        });
    };
    connect(this, &QListWidget::itemClicked, this, choose);
    connect(this, &QListWidget::itemActivated, this, choose);
    // An assistive tool chooses a row by selecting it, which leaves the current row where it
    // was; the pointer and the keys move the current row along with the selection. Looked at
    // once the selection and the current row have both settled.
    connect(this, &QListWidget::itemSelectionChanged, this, [this, choose] {
        QTimer::singleShot(0, this, [this, choose] {
            const QList<QListWidgetItem *> rows = selectedItems();
            if (rows.size() == 1 && rows.first() != currentItem())
                choose(rows.first());
        });
    });
}

void SuggestionList::setSuggestions(const QStringList &texts)
{
    if (texts == suggestions())
        return;
    clear();
    addItems(texts);
    _fitHeight();
}

QStringList SuggestionList::suggestions() const
{
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        texts.append(item(i)->text());
    return texts;
}

void SuggestionList::_fitHeight()
{
    ensurePolished();
    const int rows = qMin(count(), m_maxRows);
    const int rowHeight = count() > 0 ? qMax(sizeHintForRow(0), fontMetrics().height()) : 0;
    setFixedHeight(rows * rowHeight + 2 * frameWidth() + 2);
}
