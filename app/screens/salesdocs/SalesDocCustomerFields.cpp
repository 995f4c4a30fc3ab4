/*
 * Builds the customer inputs of a document editor and keeps them in step with an optional linked
 * customer and a state string. Typing in the name drops the link and updates the search, while a
 * picked suggestion fills the inputs, sets the link and then tells the editor. addNameTo() and
 * addDetailsTo() create the widgets, so both must run before the fields are filled or read.
 * Filling by code is silenced so that it does not pass for typing.
 */
#include "SalesDocCustomerFields.h"

#include "RecentPicks.h"
#include "models/IndianStates.h"
#include "widgets/FormFields.h"
#include "widgets/UnsavedChanges.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

SalesDocCustomerFields::SalesDocCustomerFields(QWidget *body, ActionRunner *runner, const Texts &texts,
                                               SalesDocSearch<Customer>::Look look)
    : QObject(body), m_body(body), m_runner(runner), m_texts(texts), m_look(std::move(look))
{
}

void SalesDocCustomerFields::addNameTo(QVBoxLayout *column)
{
    m_name = FormFields::addLine(column, QStringLiteral("customerNameField"), QStringLiteral("Customer Name"),
                                 m_texts.nameHint);
    m_suggestions = SalesDocSuggestions::column(m_body, QStringLiteral("customerSuggestions"));
    column->addWidget(m_suggestions->parentWidget());
    // A pick is remembered before it is selected, so it can be suggested again later, even when
    // the server cannot be asked.
    m_search = new SalesDocSearch<Customer>(m_runner, m_name, m_suggestions, m_look,
                                            [this](const Customer &customer) {
                                                RecentPicks<Customer>::remember(customer);
                                                select(customer);
                                            });
    connect(m_name, &QLineEdit::textChanged, this, [this] { _onNameChanged(); });
}

void SalesDocCustomerFields::addDetailsTo(QVBoxLayout *column)
{
    m_phone = FormFields::addLine(column, QStringLiteral("customerPhoneField"), m_texts.phoneLabel,
                                  QStringLiteral("Enter phone number"));
    // One of the two address widgets is made and the other pointer stays null; fill(), address()
    // and formParts() test m_addressBox to tell which is there.
    if (m_texts.multiLineAddress) {
        column->addWidget(FormFields::fieldLabel(QStringLiteral("Address")));
        m_addressBox = new QPlainTextEdit(m_body);
        m_addressBox->setObjectName(QStringLiteral("customerAddressField"));
        m_addressBox->setAccessibleName(QStringLiteral("Address"));
        m_addressBox->setPlaceholderText(m_texts.addressHint);
        m_addressBox->setFixedHeight(80);
        column->addWidget(m_addressBox);
    } else {
        m_addressLine = FormFields::addLine(column, QStringLiteral("customerAddressField"), QStringLiteral("Address"),
                                            m_texts.addressHint);
    }
    QLabel *stateLabel = FormFields::fieldLabel(QStringLiteral("State"));
    column->addWidget(stateLabel);
    m_stateChoice = new QComboBox(m_body);
    m_stateChoice->setObjectName(QStringLiteral("customerStateChoice"));
    FormFields::linkLabel(stateLabel, m_stateChoice, QStringLiteral("State"));
    // The prompt sits at index 0 with an empty string as its data, so choosing it clears the
    // state.
    m_stateChoice->addItem(m_texts.statePrompt, QString());
    for (const QString &state : IndianStates::all())
        m_stateChoice->addItem(state, state);
    // `activated` fires for the user's choice and not for setCurrentIndex(), so _setState() does
    // not run the callback.
    connect(m_stateChoice, &QComboBox::activated, this, [this](int index) {
        m_state = m_stateChoice->itemData(index).toString();
        if (m_onStateChosen)
            m_onStateChosen();
    });
    column->addWidget(m_stateChoice);
    m_taxId = FormFields::addLine(column, QStringLiteral("customerTaxIdField"), QStringLiteral("GST / Tax ID"),
                                  QStringLiteral("Enter GST or Tax ID"));
}

void SalesDocCustomerFields::_onNameChanged()
{
    // Set while fill() writes the name; without it, loading a stored document would drop its link
    // and start a search.
    if (m_silent)
        return;
    m_customer.reset();
    if (m_onTyped)
        m_onTyped();
    m_search->update();
}

void SalesDocCustomerFields::_setState(const QString &state)
{
    m_state = state;
    // findData() gives -1 for a state that is not listed, which qMax turns into 0, the prompt.
    // m_state still holds the stored text, so saving does not lose it.
    m_stateChoice->setCurrentIndex(qMax(0, m_stateChoice->findData(state.trimmed())));
}

void SalesDocCustomerFields::setStatePrompt(const QString &prompt)
{
    // Needs the state list that addDetailsTo() makes; the prompt's empty data stays as it is.
    m_stateChoice->setItemText(0, prompt);
}

void SalesDocCustomerFields::fill(const QString &name, const QString &phone, const QString &address,
                                  const QString &taxId, const QString &state)
{
    // setText() emits textChanged straight away, so the flag needs to cover this one call; the
    // other fields have no such handler here. The link is left alone, and callers set it through
    // select() or link().
    m_silent = true;
    m_name->setText(name);
    m_silent = false;
    m_phone->setText(phone);
    if (m_addressBox)
        m_addressBox->setPlainText(address);
    else
        m_addressLine->setText(address);
    m_taxId->setText(taxId);
    _setState(state);
}

void SalesDocCustomerFields::select(const Customer &customer)
{
    m_search->dismiss();
    fill(customer.name, customer.phone, customer.address, customer.gstNumber, customer.state);
    // Linked before the callback runs, so customerId() already gives the new customer there.
    m_customer = customer;
    if (m_onPicked)
        m_onPicked();
}

void SalesDocCustomerFields::link(const QList<Customer> &customers, std::optional<qint64> id)
{
    m_customer.reset();
    for (const Customer &customer : customers) {
        // The test on `id` matters: two empty optionals compare equal, so without it a missing id
        // would link a customer that has none.
        if (id && customer.id == id)
            m_customer = customer;
    }
}

QString SalesDocCustomerFields::name() const
{
    return m_name->text().trimmed();
}

QString SalesDocCustomerFields::phone() const
{
    return m_phone->text();
}

QString SalesDocCustomerFields::address() const
{
    return m_addressBox ? m_addressBox->toPlainText().trimmed() : m_addressLine->text().trimmed();
}

QString SalesDocCustomerFields::taxId() const
{
    return m_taxId->text().trimmed();
}

QStringList SalesDocCustomerFields::formParts() const
{
    using UnsavedChanges::textOf;
    // The link's id is a part of its own, so switching between two customers with identical
    // details still counts as a change. No link gives an empty string.
    return {textOf(m_name),
            textOf(m_phone),
            m_addressBox ? textOf(m_addressBox) : textOf(m_addressLine),
            textOf(m_taxId),
            m_state,
            m_customer && m_customer->id ? QString::number(*m_customer->id) : QString()};
}
