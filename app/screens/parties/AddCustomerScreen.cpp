#include "AddCustomerScreen.h"

#include "screens/parties/PartyFormPage.h"
#include "screens/parties/PartyFormParts.h"
#include "services/parties/CustomerService.h"
#include "utils/ErrorText.h"
#include "widgets/AppGlyphs.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QCoro::Task<void> runSave(QPointer<AddCustomerScreen> screen)
{
    if (screen)
        co_await screen->_saveCustomer();
}
} // namespace

AddCustomerScreen::AddCustomerScreen(std::optional<Customer> customer, QWidget *parent)
    : QWidget(parent), m_customer(std::move(customer))
{
    setObjectName(QStringLiteral("AddCustomerScreen"));
    const bool edit = isEditMode();
    const QString title = edit ? QStringLiteral("Edit Customer") : QStringLiteral("Add Customer");
    PartyFormPage page(this, title,
                       edit ? QStringLiteral("Update customer details and keep records organized.")
                            : QStringLiteral("Save customer information for faster billing and better tracking."),
                       QStringLiteral("Customer Details"));
    QVBoxLayout *fields = page.fields();

    m_name = PartyFormParts::addLine(fields, QStringLiteral("nameField"), QStringLiteral("Customer Name *"),
                                     QStringLiteral("Enter customer name"));
    m_phone = PartyFormParts::addLine(fields, QStringLiteral("phoneField"), QStringLiteral("Phone Number"),
                                      QStringLiteral("Enter phone number"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = PartyFormParts::addLine(fields, QStringLiteral("emailField"), QStringLiteral("Email"),
                                      QStringLiteral("Enter email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_address = PartyFormParts::addText(fields, QStringLiteral("addressField"), QStringLiteral("Address"),
                                        QStringLiteral("Enter address"));
    const Customer shown = m_customer.value_or(Customer());
    m_state = shown.state;
    m_statePicker = PartyFormParts::addStatePicker(fields, QStringLiteral("statePicker"), QStringLiteral("State"),
                                                   QStringLiteral("Select state"), shown.state);
    m_gst = PartyFormParts::addLine(fields, QStringLiteral("gstField"), QStringLiteral("GST / Tax Number"),
                                    QStringLiteral("Enter GST or tax number"));
    m_creditDays = PartyFormParts::addLine(fields, QStringLiteral("creditDaysField"), QStringLiteral("Credit Due Days"),
                                           QStringLiteral("Optional, e.g. 14"),
                                           QStringLiteral("Used to auto-select due date on credit invoices."));
    NumberField::attach(m_creditDays, QStringLiteral("Credit Due Days"), TypedNumber::Kind::Whole);

    m_name->setText(shown.name);
    m_phone->setText(shown.phone);
    m_email->setText(shown.email);
    m_address->setPlainText(shown.address);
    m_gst->setText(shown.gstNumber);
    m_creditDays->setText(shown.creditDueDays ? QString::number(*shown.creditDueDays) : QString());
    connect(m_statePicker, &QComboBox::activated, this,
            [this](int index) { m_state = index < 0 ? QString() : m_statePicker->itemText(index); });

    m_save = new PrimaryButton(edit ? QStringLiteral("Update Customer") : QStringLiteral("Save Customer"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setIconText(edit ? AppGlyphs::check : AppGlyphs::personPlus);
    page.setSaveButton(m_save);
    _setSaving(false);
}

void AddCustomerScreen::_setSaving(bool saving)
{
    m_saving = saving;
    // While saving the button has no action; it shows no busy mark.
    if (saving)
        m_save->setOnPressed({});
    else
        m_save->setOnPressed([self = QPointer<AddCustomerScreen>(this)] { runSave(self); });
}

QCoro::Task<void> AddCustomerScreen::_saveCustomer()
{
    if (m_saving)
        co_return;
    const QString name = m_name->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    const QString email = m_email->text().trimmed();
    const QString address = m_address->toPlainText().trimmed();
    const QString state = m_state.trimmed();
    const QString gst = m_gst->text().trimmed();
    const QString daysText = m_creditDays->text().trimmed();

    std::optional<int> creditDueDays;
    const std::optional<double> days = TypedNumber::parse(daysText, TypedNumber::Kind::Whole);
    if (days && *days <= 100000)
        creditDueDays = int(*days);

    QString refusal;
    if (name.isEmpty())
        refusal = QStringLiteral("Customer name is required");
    else if (state.isEmpty())
        refusal = QStringLiteral("Customer state is required");
    else if (!daysText.isEmpty() && !creditDueDays)
        refusal = TypedNumber::problem(QStringLiteral("Credit Due Days"), TypedNumber::Kind::Whole);
    else if (creditDueDays && *creditDueDays <= 0)
        refusal = QStringLiteral("Credit due days must be greater than 0");
    if (!refusal.isEmpty()) {
        MessageBar::show(this, refusal);
        co_return;
    }

    QPointer<AddCustomerScreen> self(this);
    _setSaving(true);
    const bool edit = isEditMode();
    std::exception_ptr failure;
    // The record is built before the await: a temporary inside a co_await expression is not
    // reliably kept alive by our compiler.
    Customer customer;
    if (edit) {
        customer = m_customer->copyWith({.name = name,
                                         .phone = phone,
                                         .email = email,
                                         .address = address,
                                         .state = state,
                                         .gstNumber = gst,
                                         .creditDueDays = creditDueDays});
    } else {
        customer.name = name;
        customer.phone = phone;
        customer.email = email;
        customer.address = address;
        customer.state = state;
        customer.gstNumber = gst;
        customer.creditDueDays = creditDueDays;
    }
    try {
        if (edit)
            co_await CustomerService::updateCustomer(customer);
        else
            co_await CustomerService::addCustomer(customer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _setSaving(false);
    if (failure) {
        MessageBar::show(this, ErrorText::forDisplay(failure));
        co_return;
    }
    MessageBar::show(this, edit ? QStringLiteral("Customer updated successfully")
                                : QStringLiteral("Customer added successfully"));
    Navigator::pop(this, true);
}

void AddCustomerScreen::mousePressEvent(QMouseEvent *event)
{
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}
