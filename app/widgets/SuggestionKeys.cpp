/*
 * Filters the field's key presses before the field sees them and turns some into moves of the
 * list's current row. Returning true swallows a key; the rest go on to the field.
 */
#include "SuggestionKeys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

void SuggestionKeys::attach(QLineEdit *field, QListWidget *list)
{
    field->installEventFilter(new SuggestionKeys(field, list));
}

SuggestionKeys::SuggestionKeys(QLineEdit *field, QListWidget *list) : QObject(field), m_list(list) {}

bool SuggestionKeys::eventFilter(QObject *watched, QEvent *event)
{
    // With the list hidden or empty, Enter and the arrows keep their ordinary meaning in the
    // field.
    if (event->type() != QEvent::KeyPress || !m_list->isVisible() || m_list->count() == 0)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const int row = m_list->currentRow();
    switch (key) {
    case Qt::Key_Down:
        // No current row is -1, so the first Down gives row 0; with 3 rows, Down on row 2 stays at
        // 2.
        m_list->setCurrentRow(qMin(row + 1, m_list->count() - 1));
        return true;
    case Qt::Key_Up:
        m_list->setCurrentRow(row <= 0 ? -1 : row - 1);
        return true;
    case Qt::Key_Escape:
        // The first Escape only clears the current row; the next one reaches the field.
        if (row < 0)
            break;
        m_list->setCurrentRow(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QListWidgetItem *current = row >= 0 ? m_list->item(row) : nullptr) {
            emit m_list->itemClicked(current);
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
