#pragma once

#include "SalesDocSearch.h"
#include "models/Customer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ActionRunner;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

// The customer part of the order and quotation editors: name (with suggestions under it),
// phone, address, state and tax id, and the stored customer a suggestion linked, if any.
// Typing a name unlinks the customer.
class SalesDocCustomerFields : public QObject {
public:
    // What the fields say where the two editors word them differently.
    struct Texts {
        QString nameHint;
        QString phoneLabel;
        QString addressHint;
        QString statePrompt;
        bool multiLineAddress = false;
    };

    SalesDocCustomerFields(QWidget *body, ActionRunner *runner, const Texts &texts,
                           SalesDocSearch<Customer>::Look look);

    // The name label, field and its suggestions; the search is there from then on.
    void addNameTo(QVBoxLayout *column);
    // Phone, address, state and tax id, each under its label.
    void addDetailsTo(QVBoxLayout *column);

    SalesDocSearch<Customer> *search() const { return m_search; }
    QLineEdit *phoneField() const { return m_phone; }

    // After the user linked a suggestion, typed in the name, or chose a state.
    void setOnPicked(std::function<void()> then) { m_onPicked = std::move(then); }
    void setOnTyped(std::function<void()> then) { m_onTyped = std::move(then); }
    void setOnStateChosen(std::function<void()> then) { m_onStateChosen = std::move(then); }

    // What the state list shows while no state is chosen.
    void setStatePrompt(const QString &prompt);

    // The fields as stored, without searching for the name.
    void fill(const QString &name, const QString &phone, const QString &address, const QString &taxId,
              const QString &state);
    // The suggestion's customer into the fields, linked.
    void select(const Customer &customer);
    // Links the one of `customers` with `id`; none when it is not among them.
    void link(const QList<Customer> &customers, std::optional<qint64> id);

    QString name() const;
    QString phone() const;
    QString address() const;
    QString taxId() const;
    // The chosen state as stored or picked, untrimmed.
    const QString &state() const { return m_state; }
    std::optional<qint64> customerId() const { return m_customer ? m_customer->id : std::nullopt; }
    // The link and the fields, trimmed, into an order's or quotation's customer copy.
    template <typename Doc>
    void writeInto(Doc &doc) const
    {
        doc.customerId = customerId();
        doc.customerName = name();
        doc.customerPhone = phone().trimmed();
        doc.customerAddress = address();
        doc.customerState = m_state.trimmed();
        doc.customerTaxId = taxId();
    }
    // The fields and the link, for telling whether anything changed.
    QStringList formParts() const;

private:
    void _onNameChanged();
    void _setState(const QString &state);

    QWidget *m_body;
    ActionRunner *m_runner;
    Texts m_texts;
    SalesDocSearch<Customer>::Look m_look;
    QLineEdit *m_name = nullptr;
    QVBoxLayout *m_suggestions = nullptr;
    SalesDocSearch<Customer> *m_search = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_addressLine = nullptr;
    QPlainTextEdit *m_addressBox = nullptr;
    QComboBox *m_stateChoice = nullptr;
    QLineEdit *m_taxId = nullptr;
    std::optional<Customer> m_customer;
    QString m_state;
    bool m_silent = false;
    std::function<void()> m_onPicked;
    std::function<void()> m_onTyped;
    std::function<void()> m_onStateChosen;
};
