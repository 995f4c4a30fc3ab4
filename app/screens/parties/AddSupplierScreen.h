#pragma once

#include "PartyFormScreen.h"

// The party form for a supplier: adds one, or edits the one it is given.
class AddSupplierScreen : public PartyFormScreen {
public:
    explicit AddSupplierScreen(std::optional<Supplier> supplier = std::nullopt, QWidget *parent = nullptr)
        : PartyFormScreen(supplier.value_or(Supplier()), supplier.has_value(), parent)
    {
    }
};
