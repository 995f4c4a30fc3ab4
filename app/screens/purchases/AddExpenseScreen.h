#pragma once

#include "services/core/SaveAttempt.h"
#include "services/purchases/ExpenseService.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class EditorFrame;
class PrimaryButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ToggleSwitch;

// Records one expense in two steps: where the money comes from and (with the tax switch on)
// whether it carries GST; then category, amount and, for a GST expense, the amount type, rate
// and credit choice with the live breakdown of what is paid, claimed and booked. Closes with
// true once saved.
class AddExpenseScreen : public QWidget {
    Q_OBJECT
public:
    // "cash" or "bank" preselects that account; anything else nothing.
    explicit AddExpenseScreen(QString sourceAccount = {}, QWidget *parent = nullptr);

    QCoro::Task<void> _loadTaxPreference();
    QCoro::Task<void> _save();

    // The typed amount and rate; 0 when they do not read as numbers.
    double amount() const;
    double taxRate() const;
    ExpensePreview preview() const;

    bool taxSwitchLoaded() const { return m_taxLoaded; }
    bool taxSwitch() const { return m_taxEnabled; }
    bool onDetailsStep() const { return m_detailsStep; }
    bool isSaving() const;
    std::optional<QString> sourceAccount() const { return m_source; }
    std::optional<QString> expenseType() const { return m_type; }
    QString amountType() const { return m_amountType; }
    bool claimItc() const { return m_claim; }
    bool canGoNext() const;

private:
    void _buildSetupStep(QVBoxLayout *column);
    void _buildCategoryFields(QVBoxLayout *column);
    void _buildAmountFields(QVBoxLayout *column);
    void _buildGstSection(QVBoxLayout *column);
    void _buildNoteFields(QVBoxLayout *column);
    bool isGstExpense() const;
    void _refresh();
    void _refreshBreakdown();
    QString _formText() const;

    std::optional<QString> m_source;
    std::optional<QString> m_type;
    std::optional<QString> m_category;
    QString m_amountType = ExpenseAmountType::exclusive;
    bool m_taxEnabled = false;
    bool m_taxLoaded = false;
    bool m_taxLoadFailed = false;
    bool m_claim = true;
    bool m_detailsStep = false;

    EditorFrame *m_frame = nullptr;
    QStackedWidget *m_steps = nullptr;
    QPushButton *m_cashTile = nullptr;
    QPushButton *m_bankTile = nullptr;
    QWidget *m_typeSection = nullptr;
    QPushButton *m_gstTile = nullptr;
    QPushButton *m_nonGstTile = nullptr;
    QLabel *m_summary = nullptr;
    QComboBox *m_categoryBox = nullptr;
    QWidget *m_describeSection = nullptr;
    QLineEdit *m_describe = nullptr;
    QLineEdit *m_amount = nullptr;
    QWidget *m_gstSection = nullptr;
    QPushButton *m_exclusiveTile = nullptr;
    QPushButton *m_inclusiveTile = nullptr;
    QLineEdit *m_rate = nullptr;
    ToggleSwitch *m_claimSwitch = nullptr;
    QLabel *m_claimLine = nullptr;
    QWidget *m_noteSection = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_base = nullptr;
    QLabel *m_gst = nullptr;
    QLabel *m_totalPaid = nullptr;
    QLabel *m_creditLabel = nullptr;
    QLabel *m_credit = nullptr;
    QLabel *m_profitAndLoss = nullptr;
    PrimaryButton *m_button = nullptr;
    QString m_noteText;
    SaveAttempt m_attempt;
    bool m_syncingNote = false;
};
