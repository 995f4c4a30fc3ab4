#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The workspace's sections: each key's title and the screen its page shows. createScreen is
// the one place where a section's screen is made.
class SectionTable {
public:
    using Navigate = std::function<void(const QString &section)>;

    static const QStringList &keys();
    static bool isKnown(const QString &section);
    // "Accounts Ledger" for "Ledger", "Business Profile" for "Settings", else the key itself.
    static QString titleOf(const QString &section);
    // The page of `section`; an unknown key gives the default page of the user (the member's
    // greeting, else the dashboard). `navigate` opens another section (the dashboard's cards).
    static QWidget *createScreen(const QString &section, const Navigate &navigate);
    // The identity of a section's page: a change of section or active business builds it anew.
    static QString identityOf(const QString &section, const QString &activeBusinessId);
};
