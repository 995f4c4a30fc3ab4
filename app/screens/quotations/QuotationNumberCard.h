#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

class ActionRunner;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWidget;

// The quotation editor's number card ("numberCard"): the number, automatic (the database's
// next one) or typed, with its badge, mode button, mark and hint. A typed number is checked a
// moment after the last key; one already used marks the card.
class QuotationNumberCard : public QObject {
public:
    enum class Check { None, Available, Taken };

    // Adds the card to `column` of `body`; `runner` asks the server.
    QuotationNumberCard(QWidget *body, QVBoxLayout *column, ActionRunner *runner);

    QString number() const;
    void setNumber(const QString &number);
    bool isManual() const { return m_manual; }
    Check check() const { return m_check; }
    // Typed: the number is the user's, checked; automatic: the next number read anew (a preview
    // that cannot be read leaves the typed mode on).
    QCoro::Task<void> setManual(bool manual);
    // The stored quotation's number, which it keeps: no mode, badge or hint from then on.
    void showStored(const QString &number);
    void redraw();

private:
    QCoro::Task<void> _check();
    void _typed();

    ActionRunner *m_runner;
    bool m_stored = false;
    bool m_manual = false;
    Check m_check = Check::None;
    int m_checkGeneration = 0;
    QFrame *m_card;
    QLabel *m_badge;
    QPushButton *m_mode;
    QLineEdit *m_number;
    QLabel *m_mark;
    QLabel *m_hint;
    QTimer *m_timer;
};
