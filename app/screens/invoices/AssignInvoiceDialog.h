#pragma once

#include "models/Invoice.h"
#include "models/TeamMember.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <optional>

class QComboBox;
class QPlainTextEdit;

// Picks the member who collects an invoice, with a note for them. The members given are never
// empty; the first is chosen to begin with.
class AssignInvoiceDialog : public QDialog {
    Q_OBJECT
public:
    struct Result {
        TeamMember member;
        QString note; // trimmed; may be empty
    };

    AssignInvoiceDialog(QWidget *parent, const Invoice &invoice, QList<TeamMember> members);

    // The choice on "Assign"; none on "Cancel" or when dismissed.
    static QCoro::Task<std::optional<Result>> ask(QWidget *parent, Invoice invoice, QList<TeamMember> members);
    // The members a manager may hand an invoice to: active, joined, and allowed to receive
    // payments, in the order given.
    static QList<TeamMember> eligibleMembers(const QList<TeamMember> &members);

    Result choice() const;

private:
    QList<TeamMember> m_members;
    QComboBox *m_memberBox = nullptr;
    QPlainTextEdit *m_note = nullptr;
};
