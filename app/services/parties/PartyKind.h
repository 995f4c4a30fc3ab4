#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct Customer;
struct Supplier;

// What tells customers and suppliers apart in their requests: their table, the documents that
// name them and the backend functions that page and sum them.
struct PartyKind {
    QString table;                  // "customers"
    QString noun;                   // "customer", for messages
    QString partyColumn;            // the documents' column naming the party: "customer_id"
    QString documents;              // the documents listed and summed: "invoices"
    QString documentColumns;        // what the party's page shows of them (the figure columns are not readable)
    QStringList linkedDocuments;    // every document table that keeps the party from deletion
    QString searchFunction;         // "search_customers_paginated"
    QString summaryFunction;        // "get_customer_summary", taking p_<partyColumn>
    QList<QPair<QString, QString>> summaryKeys;  // summary name -> the function's key
    QList<QPair<QString, QString>> fallbackKeys; // summary name -> the document column summed
    QString deleteRefusal;

    // The noun with a capital first letter: "Customer".
    QString title() const { return noun.left(1).toUpper() + noun.mid(1); }

    static const PartyKind &customers();
    static const PartyKind &suppliers();
    // The kind whose rows read as `Record` (Customer or Supplier).
    template <typename Record>
    static const PartyKind &of();
};

template <>
const PartyKind &PartyKind::of<Customer>();
template <>
const PartyKind &PartyKind::of<Supplier>();
