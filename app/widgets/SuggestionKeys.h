#pragma once

#include <QObject>

class QLineEdit;
class QListWidget;

// The keyboard for a search field with a list of suggestions under it: Down and Up move
// through the shown rows, Enter chooses the current one as a click on it would, and Escape
// leaves the list. The list itself never takes the keyboard, so typing goes on in the field.
class SuggestionKeys : public QObject {
    Q_OBJECT
public:
    // Lives as long as the field.
    static void attach(QLineEdit *field, QListWidget *list);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SuggestionKeys(QLineEdit *field, QListWidget *list);

    QListWidget *m_list;
};
