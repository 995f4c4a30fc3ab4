/*
 * Declares a sheet whose state is held in a few plain members, with the widgets drawn from them by
 * _redraw. Code that changes the mode should call setMode, which also resets the reason and
 * redraws.
 */
#pragma once

#include "models/BatchRateSuggestion.h"
#include "models/Item.h"
#include "services/team/TeamService.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

class ActionRunner;
class PrimaryButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QBoxLayout;

// The sheet that records one manual stock movement of an item. Closes (Navigator result) with
// the new stock the backend answered, or without a result.
class AdjustStockDialog : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Increase, Decrease };

    explicit AdjustStockDialog(Item item, QWidget *parent = nullptr);

    static QStringList reasonsFor(Mode mode);
    // The failure's text mapped to what the user reads.
    static QString _formatError(const QString &failureText);

    Mode mode() const { return m_mode; }
    QString selectedReason() const { return m_reason; }
    QString _reasonValue() const;
    void setMode(Mode mode);
    QCoro::Task<void> _submit();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _buildHeading(QWidget *page, QVBoxLayout *column);
    void _buildFigures(QWidget *page, QVBoxLayout *column);
    void _buildAmounts(QWidget *page, QVBoxLayout *column);
    void _buildReasonAndNote(QWidget *page, QVBoxLayout *column);
    QWidget *_buildFooter();
    QCoro::Task<void> _loadRateSuggestions();
    void _redraw();
    void _close(QVariant result);

    Item m_item;
    // A child of the sheet; it runs both the suggestion read and the write, and its busy state
    // locks the footer.
    ActionRunner *m_runner;
    Mode m_mode = Mode::Increase;
    // Must be one of the reasons for the starting mode.
    QString m_reason = QStringLiteral("Physical Count");
    bool m_loadingSuggestions = true;
    // Read once, when the sheet is made. The initializer runs before the constructor's body, so
    // the builders can rely on it.
    const bool m_figuresHidden = TeamService::figuresHidden();
    QList<BatchRateSuggestion> m_suggestions;

    QLineEdit *m_quantity;
    QLineEdit *m_rate;
    QPlainTextEdit *m_note;
    QComboBox *m_reasonBox;
    QPushButton *m_increaseCard;
    QPushButton *m_decreaseCard;
    QWidget *m_increasePart;
    QWidget *m_decreasePart;
    QVBoxLayout *m_chips;
    QPushButton *m_cancel;
    PrimaryButton *m_save;
    // Rows that resizeEvent flips between side by side and stacked; their widgets own them, not
    // this list.
    QList<QBoxLayout *> m_pairs;
};
