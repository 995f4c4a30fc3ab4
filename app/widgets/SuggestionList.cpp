#include "SuggestionList.h"

#include "theme/AppColors.h"

#include "SuggestionKeys.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// Shows the list while its field has the keyboard, hides it when the field loses it, and shows
// it again on a press on the field (the list may have been closed while the field kept it).
class FocusFollower : public QObject {
public:
    FocusFollower(QLineEdit *field, SuggestionList *list) : QObject(field), m_list(list) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) && m_list)
            m_list->setVisible(m_list->count() > 0);
        else if (event->type() == QEvent::FocusOut && m_list)
            m_list->hide();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<SuggestionList> m_list;
};

} // namespace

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
        const int index = this->row(row);
        QTimer::singleShot(0, this, [this, text, index] {
            m_choosing = false;
            emit chosen(text);
            emit chosenAt(index);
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

void SuggestionList::followFocusOf(QLineEdit *field)
{
    SuggestionKeys::attach(field, this);
    field->installEventFilter(new FocusFollower(field, this));
}

void SuggestionList::_fitHeight()
{
    ensurePolished();
    // Rows of more lines are taller: each shown row counts at its own height.
    int rowsHeight = 0;
    for (int i = 0; i < qMin(count(), m_maxRows); ++i)
        rowsHeight += qMax(sizeHintForRow(i), fontMetrics().height());
    setFixedHeight(rowsHeight + 2 * frameWidth() + 2);
}
