#pragma once

#include "models/CustomerCopy.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <optional>

class QFrame;
class QHBoxLayout;
class QWidget;

// The pieces the order and quotation screens share.
namespace SalesDocParts {

// The customer's name as shown: "Walk-in Customer" for a blank one.
QString customerOf(const QString &name);
// "dd/MM/yyyy  HH:mm" in India time; the text itself when it is no instant.
QString dateTime(const QString &text);
// A titled card named `name` (its title `name` + "Title"), with a divider under the title when
// `divided`.
QFrame *section(QWidget *parent, const QString &title, const QString &name, bool divided);
// "label ........ value", the value named `name`; larger and bold when `strong`.
QHBoxLayout *summaryRow(QWidget *parent, const QString &label, const QString &value, const QString &name,
                        bool strong = false);
// The delete confirmation as ActionRunner::askThenRun takes it: an answer only when confirmed.
QCoro::Task<std::optional<bool>> confirmed(QWidget *parent, QString title, QString text);
// The id of the invoice the invoice editor answered with; none when it closed without one.
std::optional<qint64> invoiceIdOf(const QVariant &editorResult);

// What the invoice editor is handed of a document (`Source`, an InvoiceSource record): its
// customer, and its id, so the invoice and the document's change are stored together.
template <typename Source, typename Document>
Source invoiceSourceOf(const Document &document)
{
    Source source;
    static_cast<DocumentCustomer &>(source) = document;
    source.id = document.id;
    return source;
}

} // namespace SalesDocParts
