#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The card ("memberCard") that names a member signed in to a business they joined (the
// member's own name, else the business's) under a "MEMBER" tag, in the colours of the panel
// it sits in.
class MemberCard {
public:
    struct Look {
        QString background;    // the card's, as a style sheet colour
        QColor accent;         // badge and tag
        QColor text;           // the name
        QString tagBackground; // as a style sheet colour
        int spacing = -1;      // between badge, name and tag (-1: the style's)
    };

    static QWidget *create(const Look &look, QWidget *parent);
};
