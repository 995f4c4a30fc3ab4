#pragma once

#include "PartyFormScreen.h"

// The party form for a customer: adds one, or edits the one it is given.
class AddCustomerScreen : public PartyFormScreen {
public:
    explicit AddCustomerScreen(std::optional<Customer> customer = std::nullopt, QWidget *parent = nullptr)
        : PartyFormScreen(customer.value_or(Customer()), customer.has_value(), parent)
    {
    }
};
