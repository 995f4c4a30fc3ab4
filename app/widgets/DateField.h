#pragma once

#include <QDate>
#include <QWidget>
#include <optional>

class QPushButton;
class QToolButton;

// A date a person picks: a button showing the date (or a hint) that opens a calendar, and a
// clear button while a date is set. `name` names its parts: name + "Button", "Clear", "Picker"
// (the dialog) and "Calendar".
class DateField : public QWidget {
    Q_OBJECT
public:
    DateField(const QString &name, const QString &hint, QWidget *parent = nullptr);

    std::optional<QDate> date() const { return m_date; }
    // Shows `date` without emitting anything.
    void setDate(std::optional<QDate> date);
    // The days the calendar offers; the date it opens on is held inside them.
    void setRange(const QDate &first, const QDate &last);
    void setClearable(bool clearable);
    // Opens the calendar, as a click does.
    void pick();

signals:
    // The user picked a date, or cleared it (none).
    void chosen(std::optional<QDate> date);

private:
    void _show();

    QString m_name;
    QString m_hint;
    std::optional<QDate> m_date;
    QDate m_first;
    QDate m_last;
    bool m_clearable = true;
    QPushButton *m_button;
    QToolButton *m_clear;
};
