#pragma once

#include <QList>
#include <QString>

class InvoiceEditorState;

// The rows of the invoice editor's summary, top to bottom, computed afresh from the state.
struct InvoiceSummaryRow {
    enum class Kind { Note, Row, Heading, GroupTitle, Divider, Emphasised };
    Kind kind = Kind::Row;
    QString label;
    QString value;
    bool muted = false;
    bool inGroup = false;                    // a row inside a tax group's box

    bool operator==(const InvoiceSummaryRow &) const = default;
};

namespace InvoiceSummary {
QString title(const InvoiceEditorState &state);
QList<InvoiceSummaryRow> rows(const InvoiceEditorState &state);
// A line's "Rate": the price without tax when an inclusive price is taxed.
double displayRate(const InvoiceEditorState &state, int line);
QString lineTaxLabel(const InvoiceEditorState &state, int line);
} // namespace InvoiceSummary
