#pragma once

#include "models/Supplier.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class PrimaryButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The form that adds a supplier, or edits the one it is given. It closes with true after a
// save and without a result when the user goes back.
class AddSupplierScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddSupplierScreen(std::optional<Supplier> supplier = std::nullopt, QWidget *parent = nullptr);

    bool isEditMode() const { return m_supplier.has_value(); }
    QCoro::Task<void> _saveSupplier();

protected:
    // A press outside the fields takes the keyboard focus away.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _setSaving(bool saving);

    std::optional<Supplier> m_supplier;
    QString m_state;
    bool m_saving = false;
    QLineEdit *m_name, *m_phone, *m_email, *m_gst;
    QPlainTextEdit *m_address, *m_notes;
    QComboBox *m_statePicker;
    PrimaryButton *m_save;
};
