#pragma once

#include "PartyFormScreen.h"
#include "models/Customer.h"

// The party form for a customer: credit due days as its own field.
class AddCustomerScreen : public PartyFormScreen {
    Q_OBJECT
public:
    explicit AddCustomerScreen(std::optional<Customer> customer = std::nullopt, QWidget *parent = nullptr);

protected:
    QCoro::Task<void> _write(Entries entries) override;

private:
    std::optional<Customer> m_customer;
};
