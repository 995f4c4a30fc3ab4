/*
 * Builds the grouped list afresh on each call, filtering entries by what TeamService reports for
 * the current context. Each group is filled first and then moved into the result if it has
 * entries, so the order of the code is the order on screen. Nothing is cached, so callers have to
 * ask again after a change of role or permissions.
 */
#include "NavigationEntries.h"

#include "services/team/TeamService.h"
#include "widgets/AppGlyphs.h"

namespace {
// The section key is both the permission tested and the key stored in the entry, so its spelling
// must match the one TeamService and SectionTable use.
void addIfVisible(QList<NavigationEntry> &list, NavigationEntry entry)
{
    if (TeamService::isSectionVisible(entry.section))
        list.append(std::move(entry));
}

// A heading with nothing under it reads as a section the user lost.
void addIfAny(QList<NavigationGroup> &groups, NavigationGroup group)
{
    if (!group.entries.isEmpty())
        groups.append(std::move(group));
}
} // namespace

QList<NavigationGroup> NavigationEntries::groups(const QString &lastGroupLabel)
{
    QList<NavigationGroup> groups;

    NavigationGroup overview{QStringLiteral("OVERVIEW"), {}};
    // Dashboard and Home depend on the role alone, not on isSectionVisible; a user who is neither
    // owner nor member gets neither.
    if (TeamService::isOwner())
        overview.entries.append({QStringLiteral("Dashboard"), AppGlyphs::grid, QStringLiteral("Ctrl D")});
    if (TeamService::isMember())
        overview.entries.append({QStringLiteral("Home"), AppGlyphs::house, QString()});
    addIfVisible(overview.entries, {QStringLiteral("Items"), AppGlyphs::box, QStringLiteral("Ctrl I")});
    addIfVisible(overview.entries, {QStringLiteral("Billing"), AppGlyphs::receipt, QStringLiteral("Ctrl B")});
    addIfVisible(overview.entries, {QStringLiteral("Orders"), AppGlyphs::bag, QStringLiteral("Ctrl O")});
    addIfVisible(overview.entries, {QStringLiteral("Receive Payment"), AppGlyphs::banknotes, QStringLiteral("Ctrl P")});
    addIfVisible(overview.entries, {QStringLiteral("Quotations"), AppGlyphs::document, QStringLiteral("Ctrl Q")});
    addIfVisible(overview.entries, {QStringLiteral("Customers & Suppliers"), AppGlyphs::people, QStringLiteral("Ctrl U")});
    addIfAny(groups, std::move(overview));

    NavigationGroup finance{QStringLiteral("FINANCE"), {}};
    addIfVisible(finance.entries, {QStringLiteral("Taxes"), AppGlyphs::percent, QStringLiteral("Ctrl T")});
    addIfVisible(finance.entries, {QStringLiteral("Ledger"), AppGlyphs::wallet, QStringLiteral("Ctrl L")});
    addIfVisible(finance.entries, {QStringLiteral("Expenses"), AppGlyphs::quoteSheet, QString()});
    addIfVisible(finance.entries, {QStringLiteral("Reports"), AppGlyphs::barChart, QStringLiteral("Ctrl R")});
    addIfAny(groups, std::move(finance));

    NavigationGroup store{QStringLiteral("ONLINE STORE"), {}};
    // The trailing true sets isNew, which stays false for the other entries.
    addIfVisible(store.entries, {QStringLiteral("DizuRovuraza"), AppGlyphs::shop, QStringLiteral("Ctrl M"), true});
    addIfAny(groups, std::move(store));

    // Only the label differs between callers; the entries and their order are the same for each.
    NavigationGroup last{lastGroupLabel, {}};
    addIfVisible(last.entries, {QStringLiteral("Team"), AppGlyphs::group, QString()});
    addIfVisible(last.entries, {QStringLiteral("Settings"), AppGlyphs::gear, QStringLiteral("Ctrl ,")});
    addIfVisible(last.entries, {QStringLiteral("About"), AppGlyphs::info, QString()});
    addIfAny(groups, std::move(last));
    return groups;
}
