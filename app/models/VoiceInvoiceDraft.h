#pragma once

#include "models/Customer.h"
#include "models/Item.h"

#include <QList>
#include <optional>

// One item captured by voice and how many of it; the quantity is above 0.
struct VoiceInvoiceDraftLine {
    Item item;
    double quantity = 0;

    VoiceInvoiceDraftLine copyWith(double newQuantity) const { return {item, newQuantity}; }
};

// What a voice capture hands the invoice editor: the customer, if one was chosen, and at most
// one line per item, in the order the items were first said.
struct VoiceInvoiceDraft {
    std::optional<Customer> customer;
    QList<VoiceInvoiceDraftLine> lines;

    // An omitted argument keeps the old value; a customer given as none clears it.
    VoiceInvoiceDraft copyWith(std::optional<std::optional<Customer>> newCustomer = std::nullopt,
                               std::optional<QList<VoiceInvoiceDraftLine>> newLines = std::nullopt) const
    {
        return {newCustomer ? *newCustomer : customer, newLines ? *newLines : lines};
    }

    bool isEmpty() const { return !customer && lines.isEmpty(); }
};
