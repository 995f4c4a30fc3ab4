#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class PrimaryButton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// Takes every widget out of `layout` at once (hidden and unparented, so no search finds it) and
// deletes it later: a redraw may run from a handler of one of those widgets.
void discardLayoutWidgets(QBoxLayout *layout);

// The parts the ledger's bottom sheets are built from: a header with a close button, labelled
// fields, choice chips in a colour, and "Cancel" beside the action button. Pairs of chips and
// of buttons stand one above the other in a window narrower than 360 pixels.
class LedgerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 360;

    explicit LedgerSheet(const QString &objectName, QWidget *parent = nullptr);

protected:
    // Title in bold, the line under it, and the close button ("closeButton").
    void addHeader(const QString &title, const QString &subtitle);
    void addLabel(const QString &text);
    // A one-line field, or with `lines` > 1 a text box that tall.
    QLineEdit *addLineField(const QString &name, const QString &hint, const QString &prefix = {});
    // "Amount" over a field in rupees ("amountField").
    QLineEdit *addAmountField();
    // `label` over a text box ("noteField") `lines` tall.
    QPlainTextEdit *addNoteField(const QString &label, const QString &hint, int lines);
    // A row for two things that stacks in a narrow window.
    QBoxLayout *addPairRow();
    // A chip in `row`, in the tone (an AppColors name) it takes while chosen; a press runs `onPress`.
    QPushButton *makeChip(const QString &name, const QString &label, const QString &tone, QBoxLayout *row,
                          std::function<void()> onPress);
    void setChipSelected(QPushButton *chip, bool selected);
    // At the foot of the sheet: "Cancel" ("cancelButton") and the action ("confirmButton").
    PrimaryButton *addActions(const QString &actionLabel);
    void closeWith(QVariant result);
    void refuse(const QString &message);
    // The amount typed in `field`, or none after refusing anything not above zero.
    std::optional<double> typedAmount(QLineEdit *field);
    // The note typed in `field`, trimmed, or none after refusing an empty one with `refusal`.
    std::optional<QString> requiredNote(QPlainTextEdit *field, const QString &refusal);

    // Called whenever the window's width may have crossed the narrow mark.
    virtual void arrange(bool narrow) { Q_UNUSED(narrow); }

    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    QVBoxLayout *m_column;

private:
    void _arrangePairs();
    void _labelField(QWidget *field);
    QList<QBoxLayout *> m_pairs;
    QPointer<QLabel> m_lastLabel;
};
