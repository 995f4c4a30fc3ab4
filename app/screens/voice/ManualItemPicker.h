#pragma once

#include "models/Item.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The manual item search of the voice sheet: "Search items", a search field with a clear
// button while it holds text, and the results as rows (name; SKU • unit), or "No items found
// for this search." The field's text and the results come from the sheet; the picker reports
// what the user types, taps and clears. A choice is reported after the tap has been handled,
// so a listener may replace the results at once.
class ManualItemPicker : public QWidget {
    Q_OBJECT
public:
    explicit ManualItemPicker(QWidget *parent = nullptr);

    // Puts `text` in the field without reporting it as typed.
    void setText(const QString &text);
    QString text() const;
    // The result rows are named "manualResult0", "manualResult1", … in order.
    void setResults(const QList<Item> &items);
    int resultCount() const { return m_resultCount; }

signals:
    // Every change of the field's text by the user.
    void textEdited(const QString &text);
    void selected(int index);
    // The clear button emptied the field.
    void cleared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _placeClear();

    QLineEdit *m_field;
    QToolButton *m_clear;
    QWidget *m_results;
    QVBoxLayout *m_resultRows;
    QLabel *m_empty;
    int m_resultCount = 0;
};
