#pragma once

#include "screens/ledger/LedgerSheet.h"

#include <QCoroTask>
#include <QMetaType>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What the entry sheet answers.
struct AccountEntryResult {
    QString direction;   // "in" or "out"
    double amount = 0;   // above 0
    QString note;        // trimmed, may be empty
    bool operator==(const AccountEntryResult &) const = default;
};

// What the transfer sheet answers.
struct TransferResult {
    QString fromAccount;
    QString toAccount;
    double amount = 0;
    QString note;        // trimmed, never empty
    bool operator==(const TransferResult &) const = default;
};

// What the lend and borrow sheet answers.
struct UdharDialogResult {
    QString personName;  // trimmed
    double amount = 0;
    QString account;     // "cash" or "bank"
    QString note;        // trimmed, never empty
    bool operator==(const UdharDialogResult &) const = default;
};

// What the repayment sheet answers.
struct UdharPaymentResult {
    double amount = 0;   // above 0, not above what is owed (in paise)
    QString account;
    QString note;
    bool operator==(const UdharPaymentResult &) const = default;
};

Q_DECLARE_METATYPE(AccountEntryResult)
Q_DECLARE_METATYPE(TransferResult)
Q_DECLARE_METATYPE(UdharDialogResult)
Q_DECLARE_METATYPE(UdharPaymentResult)

// The sheet that adds to or reduces one account's balance by hand.
class AccountEntryDialog : public LedgerSheet {
    Q_OBJECT
public:
    AccountEntryDialog(const QString &title, const QString &accountTitle, const QString &direction,
                       QWidget *parent = nullptr);
    static QCoro::Task<std::optional<AccountEntryResult>> open(QWidget *context, QString title, QString accountTitle,
                                                              QString direction);

    QString selectedDirection() const { return m_direction; }
    void selectDirection(const QString &direction);
    void _submit();

private:
    QString m_direction;
    QPushButton *m_add;
    QPushButton *m_reduce;
    QLineEdit *m_amount;
    QPlainTextEdit *m_note;
};

// The sheet that moves money between cash and the bank.
class TransferDialog : public LedgerSheet {
    Q_OBJECT
public:
    explicit TransferDialog(const QString &direction, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<TransferResult>> open(QWidget *context, QString direction);

    QString selectedDirection() const { return m_direction; }
    void selectDirection(const QString &direction);
    QString _fromAccount() const;
    QString _toAccount() const;
    void _submit();

private:
    QString m_direction;
    QPushButton *m_cashToBank;
    QPushButton *m_bankToCash;
    QLabel *m_from;
    QLabel *m_to;
    QLineEdit *m_amount;
    QPlainTextEdit *m_note;
};

// A sheet with a choice of the cash or the bank account ("cashChip", "bankChip").
class AccountSheet : public LedgerSheet {
    Q_OBJECT
public:
    using LedgerSheet::LedgerSheet;

    QString selectedAccount() const { return m_account; }
    void selectAccount(const QString &account);

protected:
    // The label and the two chips; a press selects that account.
    void addAccountChips(const QString &label);

private:
    QString m_account = QStringLiteral("cash");
    QPushButton *m_cash = nullptr;
    QPushButton *m_bank = nullptr;
};

// The sheet that records money lent to ("give") or borrowed from ("take") a person.
class UdharDialog : public AccountSheet {
    Q_OBJECT
public:
    enum class Mode { Give, Take };
    explicit UdharDialog(Mode mode, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<UdharDialogResult>> open(QWidget *context, Mode mode);

    bool _isGive() const { return m_mode == Mode::Give; }
    void _submit();

private:
    Mode m_mode;
    QLineEdit *m_name;
    QLineEdit *m_amount;
    QPlainTextEdit *m_note;
};

// The sheet that records a repayment of money borrowed, or a receipt on money lent.
class UdharPaymentDialog : public AccountSheet {
    Q_OBJECT
public:
    UdharPaymentDialog(const QString &title, const QString &actionLabel, const QString &accountLabel,
                       const QString &personName, double outstanding, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<UdharPaymentResult>> open(QWidget *context, QString title, QString actionLabel,
                                                              QString accountLabel, QString personName,
                                                              double outstanding);

    void _fillFull();
    void _submit();

protected:
    void arrange(bool narrow) override;

private:
    double m_outstanding;
    QLineEdit *m_amount;
    QPlainTextEdit *m_note;
    QPushButton *m_useFull;
    QPushButton *m_useFullWide;
};
