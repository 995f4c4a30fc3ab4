#pragma once

#include "models/Customer.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class PrimaryButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The form that adds a customer, or edits the one it is given. It closes with true after a
// save and without a result when the user goes back.
class AddCustomerScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddCustomerScreen(std::optional<Customer> customer = std::nullopt, QWidget *parent = nullptr);

    bool isEditMode() const { return m_customer.has_value(); }
    // What the save button does (tests await it).
    QCoro::Task<void> _saveCustomer();

protected:
    // A press outside the fields takes the keyboard focus away.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _setSaving(bool saving);

    std::optional<Customer> m_customer;
    QString m_state;
    bool m_saving = false;
    QLineEdit *m_name, *m_phone, *m_email, *m_gst, *m_creditDays;
    QPlainTextEdit *m_address;
    QComboBox *m_statePicker;
    PrimaryButton *m_save;
};
