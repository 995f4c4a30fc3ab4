#pragma once

#include <QList>
#include <QString>

// The section entries the sidebar and the drawer offer, grouped, as the current context allows
// them. The last group is "WORKSPACE" in the sidebar and "MORE" in the drawer. A group without
// entries is left out.
struct NavigationEntry {
    QString section;
    QString icon;
    QString shortcut;
    bool isNew = false; // the online store's entry
};

struct NavigationGroup {
    QString label;
    QList<NavigationEntry> entries;
};

class NavigationEntries {
public:
    static QList<NavigationGroup> groups(const QString &lastGroupLabel);
};
