/*
 * Holds the fixed list of permission keys and computes new selections from old ones. Labels,
 * subtitles and the eight ordinary keys are looked up in one static table, so its order also sets
 * the order in which bulk additions are appended. The functions that change a selection work on
 * their own copy and return it, so the caller has to keep the result. Nothing here checks that a
 * key is in the table.
 */
#include "Permissions.h"

namespace Permissions {

const QList<Entry> &table()
{
    static const QList<Entry> entries{
        {fullControl, QStringLiteral("Full Control"), QStringLiteral("Gives access to all app sections except Team management")},
        {QStringLiteral("add_item"), QStringLiteral("Add / Edit Items"), QStringLiteral("Can add and edit inventory items")},
        {QStringLiteral("create_quotation"), QStringLiteral("Create / Manage Quotations"),
         QStringLiteral("Can create, update, share, and convert quotations")},
        {QStringLiteral("create_invoice"), QStringLiteral("Create Invoice"), QStringLiteral("Can create and manage invoices")},
        {receivePayment, QStringLiteral("Record Received Payments"), QStringLiteral("Can record customer payments")},
        {assignedCollections, QStringLiteral("View Assigned Collections"),
         QStringLiteral("Can see only invoices assigned for collection")},
        {allUnpaid, QStringLiteral("View All Unpaid Invoices"), QStringLiteral("Can browse all unpaid and partial invoices")},
        {QStringLiteral("create_order"), QStringLiteral("Create Order"), QStringLiteral("Can create sales orders")},
        {QStringLiteral("mini_commerce"), QStringLiteral("DizuRovuraza"), QStringLiteral("Can manage online store and catalogue")},
    };
    return entries;
}

QStringList eightKeys()
{
    QStringList keys;
    for (const Entry &entry : table())
        if (entry.key != fullControl)
            keys.append(entry.key);
    return keys;
}

QString labelOf(const QString &key)
{
    for (const Entry &entry : table())
        if (entry.key == key)
            return entry.label;
    return key;
}

QString subtitleOf(const QString &key)
{
    for (const Entry &entry : table())
        if (entry.key == key)
            return entry.subtitle;
    return {};
}

// Labels follow the order of the given keys, not the table's, and an empty list gives an empty
// string. Full control hides whatever else is listed.
QString summary(const QStringList &keys)
{
    if (keys.contains(fullControl))
        return labelOf(fullControl) + QStringLiteral(" • All app access except Team");
    QStringList labels;
    for (const QString &key : keys)
        labels.append(labelOf(key));
    return labels.join(QStringLiteral(" • "));
}

const QList<Preset> &presets()
{
    static const QList<Preset> list{
        {QStringLiteral("collection_agent"), QStringLiteral("Collection Agent"),
         QStringLiteral("Can record payments only for invoices assigned by the owner."), {receivePayment, assignedCollections}},
        {QStringLiteral("cashier"), QStringLiteral("Cashier"),
         QStringLiteral("Can record payments and browse all unpaid invoices at the counter."), {receivePayment, allUnpaid}},
    };
    return list;
}

// Looks at four keys only, so extra keys do not matter: "receive_payment",
// "view_all_unpaid_invoices" and "create_order" together still give "cashier". Holding both view
// keys, or full control, matches neither preset. The ids returned here have to stay equal to those
// in presets(), as nothing else links them.
std::optional<QString> detectPreset(const QStringList &keys)
{
    const bool pay = keys.contains(receivePayment);
    const bool assigned = keys.contains(assignedCollections);
    const bool unpaid = keys.contains(allUnpaid);
    const bool full = keys.contains(fullControl);
    if (pay && assigned && !unpaid && !full)
        return QStringLiteral("collection_agent");
    if (pay && unpaid && !assigned && !full)
        return QStringLiteral("cashier");
    return std::nullopt;
}

namespace {
void add(QStringList &keys, const QString &key)
{
    if (!keys.contains(key))
        keys.append(key);
}
} // namespace

QStringList toggled(QStringList selected, const QString &key, bool on)
{
    // Ticking full control brings in the eight keys, while unticking it removes that one key and
    // leaves the eight selected.
    if (key == fullControl) {
        if (on) {
            add(selected, fullControl);
            for (const QString &k : eightKeys())
                add(selected, k);
        } else {
            selected.removeAll(fullControl);
        }
        return selected;
    }
    if (on)
        add(selected, key);
    else
        selected.removeAll(key);
    // Both view keys depend on "receive_payment": dropping it drops them, and ticking either one
    // adds it back.
    if (key == receivePayment && !on) {
        selected.removeAll(assignedCollections);
        selected.removeAll(allUnpaid);
    }
    if ((key == assignedCollections || key == allUnpaid) && on)
        add(selected, receivePayment);
    // Full control survives only while all eight keys are present. Unticking "receive_payment" in
    // a full selection also removes the two view keys and then full control, leaving five keys.
    // Ticking the last missing key does not bring full control back.
    for (const QString &k : eightKeys()) {
        if (!selected.contains(k)) {
            selected.removeAll(fullControl);
            break;
        }
    }
    return selected;
}

// With an id that matches no preset, the table's keys are still removed and nothing is added.
QStringList withPreset(QStringList selected, const QString &presetId)
{
    selected.removeAll(fullControl);
    for (const QString &k : eightKeys())
        selected.removeAll(k);
    for (const Preset &preset : presets())
        if (preset.id == presetId)
            for (const QString &k : preset.keys)
                add(selected, k);
    return selected;
}

// Without this step, a selection of just "full_control" would lose it at the next tick of an
// ordinary key, because toggled() would find other keys missing. Added keys go after those already
// there, without duplicates.
QStringList expanded(QStringList keys)
{
    if (keys.contains(fullControl))
        for (const QString &k : eightKeys())
            add(keys, k);
    return keys;
}

} // namespace Permissions
