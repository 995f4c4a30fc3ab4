#pragma once

#include "models/Customer.h"
#include "models/Supplier.h"
#include "services/parties/PartyKind.h"

#include <variant>

// A customer or a supplier, as the party screens hold one: which of the two it is, is its kind.
using Party = std::variant<Customer, Supplier>;

namespace Parties {

// The columns both kinds have.
inline const PartyRecord &shared(const Party &party)
{
    return std::visit([](const auto &record) -> const PartyRecord & { return record; }, party);
}

inline const PartyKind &kindOf(const Party &party)
{
    return std::holds_alternative<Customer>(party) ? PartyKind::customers() : PartyKind::suppliers();
}

inline bool isCustomer(const Party &party)
{
    return std::holds_alternative<Customer>(party);
}

} // namespace Parties
