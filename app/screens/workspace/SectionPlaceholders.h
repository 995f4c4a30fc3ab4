#pragma once

#include <QString>

class QWidget;

// Plain pages standing in for the screens of sections and flows whose own work has not landed
// yet. Each is used from exactly one place (the section table or the flow that opens it), so
// replacing one is a one-line change there and a deletion here.
class SectionPlaceholders {
public:
    // A section's page: its title on the page background.
    static QWidget *sectionPage(const QString &title);
    // A pushed screen with a back arrow and its title (new invoice, delete business, delete
    // account).
    static QWidget *pushedScreen(const QString &title);
};
