#pragma once

#include <QListWidget>
#include <QStringList>

class QLineEdit;

// The list of suggestions under a field. It is as tall as its rows (up to `maxRows`), and it
// reports a chosen row only after the click that chose it has been handled: whoever listens
// may refill the list, which deletes the clicked row, without pulling it from under the click.
class SuggestionList : public QListWidget {
    Q_OBJECT
public:
    explicit SuggestionList(QWidget *parent = nullptr, int maxRows = 5);

    // Replaces the rows (a list equal to the shown one is left alone) and fits the height to them.
    void setSuggestions(const QStringList &texts);
    QStringList suggestions() const;
    // Shows the list when `field` takes the keyboard or is pressed and the list holds rows, hides
    // it when the field loses the keyboard, and lets the field's Down, Up, Enter and Escape move
    // through it (SuggestionKeys).
    void followFocusOf(QLineEdit *field);

signals:
    void chosen(const QString &text);
    // The same choice by its row, for lists whose rows may read alike.
    void chosenAt(int row);

private:
    void _fitHeight();

    int m_maxRows;
    bool m_choosing = false;
};
