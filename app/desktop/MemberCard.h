#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The card ("memberCard") that names a member signed in to a business they joined (the
// member's own name, else the business's) under a "MEMBER" tag, in the colours of the panel
// it sits in (the application's sheet fills card and tag by its tone).
class MemberCard {
public:
    struct Look {
        QString tone;          // the panel it sits in: "dark" (the sidebar) or "light" (the drawer)
        QColor accent;         // badge and tag
        QColor text;           // the name
        int spacing = -1;      // between badge, name and tag (-1: the style's)
    };

    static QWidget *create(const Look &look, QWidget *parent);
};
