#pragma once

#include <QList>
#include <QWidget>

class QLineEdit;

// A row of one-digit boxes for an e-mail code ("otpBox0".."otpBox5"). Only digits go in; a
// digit moves the focus to the next box, Backspace in an empty box clears the one before and
// goes there, and a pasted code (or a message around it) spreads its digits over the boxes.
class CodeBoxes : public QWidget {
    Q_OBJECT
public:
    static constexpr int length = 6;

    explicit CodeBoxes(QWidget *parent = nullptr, int spacing = 0);

    // The boxes' texts joined in order.
    QString code() const;
    bool isComplete() const { return code().size() == length; }
    void focusFirst();
    const QList<QLineEdit *> &boxes() const { return m_boxes; }

Q_SIGNALS:
    // After every change of a box (typed, pasted, cleared).
    void changed();
    // The code has just reached its full length.
    void completed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onDigitChanged(int index, const QString &text);
    void _spreadDigits(int index, const QString &digits);
    void _announce();

    QList<QLineEdit *> m_boxes;
};
