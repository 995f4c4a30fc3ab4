#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The permission keys an owner grants a member, their labels, the two role presets, and the
// rules that tie the keys together in the member editor.
namespace Permissions {

inline const QString fullControl = QStringLiteral("full_control");
inline const QString receivePayment = QStringLiteral("receive_payment");
inline const QString assignedCollections = QStringLiteral("view_assigned_collections");
inline const QString allUnpaid = QStringLiteral("view_all_unpaid_invoices");

struct Entry {
    QString key;
    QString label;
    QString subtitle;
};
// The nine keys in tile order, "full_control" first.
const QList<Entry> &table();
// The eight keys other than "full_control".
QStringList eightKeys();
// The key's label; a key outside the table is shown as itself.
QString labelOf(const QString &key);
QString subtitleOf(const QString &key);
// The summary on a member card: labels joined by " • "; full control reads "Full Control •
// All app access except Team".
QString summary(const QStringList &keys);

struct Preset {
    QString id;
    QString title;
    QString text;
    QStringList keys;
};
const QList<Preset> &presets();
std::optional<QString> detectPreset(const QStringList &keys);

// The selection after one tile is ticked (on) or unticked, keeping the order keys entered it.
QStringList toggled(QStringList selected, const QString &key, bool on);
// The selection after a preset: the table's keys replaced by the preset's; other keys stay.
QStringList withPreset(QStringList selected, const QString &presetId);
// The selection an editor starts from: full control brings the eight keys along.
QStringList expanded(QStringList keys);

} // namespace Permissions
