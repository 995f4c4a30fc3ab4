#pragma once

#include <QCoroTask>
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QBoxLayout;

// What the payment sheet closes with: an amount of at least one paisa and at most the due amount
// (compared in paise), the account it went through ("cash" or "bank") and the trimmed note.
struct PaymentEntryResult {
    double amount = 0;
    QString mode = QStringLiteral("cash");
    QString note;

    bool operator==(const PaymentEntryResult &) const = default;
};
Q_DECLARE_METATYPE(PaymentEntryResult)

// The sheet that takes one payment against one document: amount, account and an optional note.
// It writes nothing; the opener records the payment after it closed. Pushed on the Navigator; it
// closes with a PaymentEntryResult, or without a result (close button, "Cancel", back).
class PaymentEntryDialog : public QWidget {
    Q_OBJECT
public:
    PaymentEntryDialog(QString title, QString subtitle, double dueAmount, QString confirmLabel,
                       QWidget *parent = nullptr);

    // Opens the sheet on the Navigator and answers what it closed with.
    static QCoro::Task<std::optional<PaymentEntryResult>> open(QString title, QString subtitle, double dueAmount,
                                                               QString confirmLabel);

    // The typed amount as a person types one (TypedNumber), rounded to the paisa; none unless it reads as an amount.
    static std::optional<double> _parseAmount(const QString &text);
    // The refusal for `amount` against `dueAmount`, or an empty text when it is accepted.
    static QString _refusal(std::optional<double> amount, double dueAmount);

    // Runs what the confirm button does: a message bar for a refused amount, else closes.
    void _submit();
    QString mode() const { return m_mode; }
    // Due amount and buttons stacked (a window narrower than 360).
    bool isNarrow() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Escape dismisses the sheet, as the close button does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _close(std::optional<PaymentEntryResult> result);
    void _applyWidth();

    double m_dueAmount;
    QString m_mode = QStringLiteral("cash");
    bool m_closed = false;
    QLineEdit *m_amount = nullptr;
    QComboBox *m_modeBox = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QBoxLayout *m_dueRow = nullptr;
    QBoxLayout *m_buttons = nullptr;
};
