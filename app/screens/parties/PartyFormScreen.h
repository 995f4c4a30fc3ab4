#pragma once

#include "Party.h"
#include "services/core/SaveAttempt.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class EditorFrame;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The form that adds a customer or a supplier, or edits the one it is given: the same fields,
// checks and save for both kinds, with the kind's noun and wording in its texts and its own
// extra field (a customer's credit due days, a supplier's notes). It closes with true after a
// save and without a result when the user goes back.
class PartyFormScreen : public QWidget {
    Q_OBJECT
public:
    // `party` fills the fields and says the kind (an empty record to add one); `editing` says
    // whether a save updates it or adds a new one.
    PartyFormScreen(Party party, bool editing, QWidget *parent = nullptr);

    // What the user typed, trimmed.
    struct Entries {
        QString name, phone, email, address, state, gstNumber, notes;
        std::optional<int> creditDueDays;
    };

    bool isEditMode() const { return m_editing; }
    // What the save button does (tests await it).
    QCoro::Task<void> _save();

protected:
    // A press outside the fields takes the keyboard focus away.
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Wording;
    static const Wording &wordingFor(const Party &party);

    void _buildIntro(const QString &title);
    void _buildDetailsSection();
    Entries _entries() const;
    // `daysText`: the credit due days as typed (empty for a kind without them).
    QString _refusal(const Entries &entries, const QString &daysText) const;

    Party m_party;
    SaveAttempt m_attempt;
    const Wording &m_wording;
    QString m_noun; // "Customer"
    bool m_editing;
    QString m_state;
    EditorFrame *m_frame;
    QLineEdit *m_name, *m_phone, *m_email, *m_gst;
    QLineEdit *m_creditDays = nullptr;
    QPlainTextEdit *m_address;
    QPlainTextEdit *m_notes = nullptr;
    QComboBox *m_statePicker;
};
