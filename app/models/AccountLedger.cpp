/*
 * Turns database rows into ledger values and holds the list of account types that count as valid.
 * Neither fromMap checks the account type or direction it reads, so a caller that needs a known
 * type must ask AccountType::isValid itself.
 */
#include "AccountLedger.h"

#include "models/RowRead.h"

const QStringList &AccountType::all()
{
    // Built once, on the first call, so the returned reference stays good for later callers. A new
    // type has to be added here to pass isValid, and its place sets the display order.
    static const QStringList types{
        QStringLiteral("cash"),
        QStringLiteral("bank"),
        QStringLiteral("liability"),
        QStringLiteral("receivable"),
        QStringLiteral("input_cgst_credit"),
        QStringLiteral("input_sgst_credit"),
        QStringLiteral("input_igst_credit"),
        QStringLiteral("input_vat_credit"),
        QStringLiteral("output_cgst_payable"),
        QStringLiteral("output_sgst_payable"),
        QStringLiteral("output_igst_payable"),
        QStringLiteral("output_vat_payable"),
    };
    return types;
}

bool AccountType::isValid(const QString &type)
{
    return all().contains(type, Qt::CaseSensitive);
}

AccountBalance AccountBalance::fromMap(const QJsonObject &map)
{
    using namespace RowRead;
    return {text(map, QStringLiteral("account_type")), number(map, QStringLiteral("balance"))};
}

AccountLedgerEntry AccountLedgerEntry::fromMap(const QJsonObject &map)
{
    using namespace RowRead;
    AccountLedgerEntry entry;
    entry.id = RowRead::optionalInteger(map, QStringLiteral("id"));
    entry.accountType = text(map, QStringLiteral("account_type"));
    entry.direction = text(map, QStringLiteral("direction"));
    entry.amount = number(map, QStringLiteral("amount"));
    entry.note = text(map, QStringLiteral("note"));
    entry.entrySource = text(map, QStringLiteral("entry_source"), QStringLiteral("manual"));
    entry.sourceLabel = text(map, QStringLiteral("source_label"));
    entry.referenceType = text(map, QStringLiteral("reference_type"));
    entry.runningBalance = number(map, QStringLiteral("running_balance"));
    entry.createdAt = text(map, QStringLiteral("created_at"));
    // The two fallbacks differ: a row without these flags allows editing the note but not deleting
    // the entry.
    entry.canEditNote = flag(map.value(QStringLiteral("can_edit_note")), true);
    entry.canDelete = flag(map.value(QStringLiteral("can_delete")), false);
    // Read and not kept: a reference id that is not an integer still fails the row.
    RowRead::optionalInteger(map, QStringLiteral("reference_id"));
    return entry;
}
