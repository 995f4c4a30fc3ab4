#pragma once

#include "models/Customer.h"
#include "models/InvoiceBundle.h"
#include "models/Item.h"

#include <QCoroTask>
#include <QList>
#include <optional>

struct CreateInvoiceArgs;

// The items and customers an invoice editor opens with: only those its source document or the
// edited invoice names, read by id (then by SKU or name for a line whose id names no active
// item), so opening the editor costs the same on a catalogue of any size.
class InvoiceEditorCatalogue {
public:
    struct Known {
        QList<Item> items;                  // active items, newest first
        QList<Customer> customers;          // active customers
    };

    static QCoro::Task<Known> read(CreateInvoiceArgs args, std::optional<InvoiceBundle> bundle);
};
