#pragma once

#include "services/core/LiveTable.h"

#include <QString>
#include <optional>

// What tells sales orders and quotations apart in their requests: their tables, the table their
// lists follow live, the database functions that write them and link the invoice made from them,
// and whether one may be saved without lines.
struct SalesDocKind {
    QString noun;                   // "order", for messages
    QString table;                  // "orders"
    QString linesTable;             // "order_items"
    QString lineParentColumn;       // the lines' column naming their document: "order_id"
    LiveTable liveTable;            // what the list follows
    // The database functions and their parameters.
    QString createFunction;         // "create_order", answering {"<idKey>", ...}
    QString updateFunction;         // "update_order"
    QString deleteFunction;         // "delete_order"
    QString convertFunction;        // links the invoice made from it: "complete_order"
    QString idParameter;            // "p_order_id"
    QString headerParameter;        // "p_order"
    QString linesParameter;         // "p_items"
    QString idKey;                  // the created document's id in the answer: "order_id"
    // Refused before anything is sent when a save has no line; none: a document may have none.
    std::optional<QString> linesRequired;
};
