/*
 * Adapts the shared party form to customers: it supplies the wording, fills the form from an
 * optional customer and writes the entries back through CustomerService. Whether a customer was
 * given decides both the form's mode and, in _write, between updating and adding.
 */
#include "AddCustomerScreen.h"

#include "services/parties/CustomerService.h"
#include "widgets/AppGlyphs.h"

namespace {

PartyFormScreen::Wording customerWording()
{
    PartyFormScreen::Wording w;
    w.addSubtitle = QStringLiteral("Save customer information for faster billing and better tracking.");
    w.editSubtitle = QStringLiteral("Update customer details and keep records organized.");
    w.phoneLabel = QStringLiteral("Phone Number");
    w.emailHint = QStringLiteral("Enter email");
    w.addressHint = QStringLiteral("Enter address");
    w.stateHint = QStringLiteral("Select state");
    w.gstLabel = QStringLiteral("GST / Tax Number");
    w.gstHint = QStringLiteral("Enter GST or tax number");
    w.gstBeforeAddress = false;
    // Gives the form the credit days as its extra field, where the supplier form has notes.
    w.extra = PartyFormScreen::Extra::CreditDueDays;
    w.addIcon = AppGlyphs::personPlus;
    w.announceSave = true;
    w.wholeFailureText = false;
    return w;
}

} // namespace

// The base is initialised before m_customer, so the reads of customer come before the move empties
// it. The notes argument stays an empty text, since this form uses credit days instead.
AddCustomerScreen::AddCustomerScreen(std::optional<Customer> customer, QWidget *parent)
    : PartyFormScreen(QStringLiteral("AddCustomerScreen"), CustomerService::kind(), customerWording(),
                      customer.value_or(Customer()), customer.has_value(), QString(),
                      customer ? customer->creditDueDays : std::nullopt, parent),
      m_customer(std::move(customer))
{
}

QCoro::Task<void> AddCustomerScreen::_write(Entries entries)
{
    // The record is built before the await: a temporary inside a co_await expression is not
    // reliably kept alive by our compiler.
    Customer customer;
    if (m_customer) {
        // Starts from the customer the form was opened with, so the update refers to that record
        // and not to a new one.
        customer = m_customer->copyWith({.name = entries.name,
                                         .phone = entries.phone,
                                         .email = entries.email,
                                         .address = entries.address,
                                         .state = entries.state,
                                         .gstNumber = entries.gstNumber,
                                         .creditDueDays = entries.creditDueDays});
        co_await CustomerService::updateCustomer(customer);
        // Without this return an edit would go on to addCustomer and store the customer a second
        // time.
        co_return;
    }
    customer.name = entries.name;
    customer.phone = entries.phone;
    customer.email = entries.email;
    customer.address = entries.address;
    customer.state = entries.state;
    customer.gstNumber = entries.gstNumber;
    customer.creditDueDays = entries.creditDueDays;
    co_await CustomerService::addCustomer(customer);
}
