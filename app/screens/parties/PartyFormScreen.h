#pragma once

#include "models/PartyRecord.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

struct PartyKind;
class PrimaryButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The form that adds a party of one kind, or edits the one it is given: the same fields, checks
// and save for customers and suppliers, with the kind's noun in its texts. It closes with true
// after a save and without a result when the user goes back. AddCustomerScreen and
// AddSupplierScreen say what differs and write the record.
class PartyFormScreen : public QWidget {
    Q_OBJECT
public:
    // The field a kind has beyond the shared ones.
    enum class Extra { CreditDueDays, Notes };

    // What the two kinds' forms show differently, beyond their noun.
    struct Wording {
        QString addSubtitle, editSubtitle;
        QString phoneLabel, emailHint, addressHint, stateHint, gstLabel, gstHint;
        bool gstBeforeAddress = false;
        Extra extra = Extra::Notes;
        QString addIcon;              // the save button's glyph while adding (editing: a check)
        bool announceSave = false;    // "<Noun> added successfully" / "... updated successfully"
        bool wholeFailureText = false; // a failure's whole text rather than its display text
    };

    // What the user typed, trimmed.
    struct Entries {
        QString name, phone, email, address, state, gstNumber, notes;
        std::optional<int> creditDueDays;
    };

    bool isEditMode() const { return m_editing; }
    // What the save button does (tests await it).
    QCoro::Task<void> _save();

protected:
    // `shown` fills the fields; `notes` and `creditDueDays` fill the kind's extra field.
    PartyFormScreen(const QString &objectName, const PartyKind &kind, Wording wording, const PartyRecord &shown,
                    bool editing, const QString &notes, std::optional<int> creditDueDays, QWidget *parent);

    // Adds or updates the record; failures pass on.
    virtual QCoro::Task<void> _write(Entries entries) = 0;

    // A press outside the fields takes the keyboard focus away.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _setSaving(bool saving);
    // `daysText`: the credit due days as typed (empty for a kind without them).
    QString _refusal(const Entries &entries, const QString &daysText) const;

    QString m_noun; // "Customer"
    Wording m_wording;
    bool m_editing;
    QString m_state;
    bool m_saving = false;
    QLineEdit *m_name, *m_phone, *m_email, *m_gst;
    QLineEdit *m_creditDays = nullptr;
    QPlainTextEdit *m_address;
    QPlainTextEdit *m_notes = nullptr;
    QComboBox *m_statePicker;
    PrimaryButton *m_save;
};
