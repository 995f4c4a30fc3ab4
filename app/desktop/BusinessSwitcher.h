#pragma once

#include "BusinessActions.h"

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

// The business switcher of the workspace frame: the active business's initial, name and role
// in a box that opens a dropdown of the user's businesses (a tap switches) and the business
// actions (create, join, and for an owner delete). The desktop sidebar shows it dark, the
// drawer light; the palette holds every difference of looks.
class BusinessSwitcher : public QWidget {
    Q_OBJECT
public:
    struct Palette {
        // "dark" (the sidebar) or "light" (the drawer): the application's sheet fills the box, the
        // initials ("active" or not), the dropdown and the active row by it.
        QString tone;
        // The switcher as a whole: the drawer frames it, and the frame darkens while "open".
        QString frameName;
        QMargins frameMargins;
        int frameSpacing = 0;
        // The box.
        QMargins boxMargins, collapsedBoxMargins;
        QColor nameColour, roleColour, arrowColour;
        // The business initials' letters: the active business's and the others'.
        QColor activeInitialText, otherInitialText;
        // The dropdown.
        QMargins panelMargins;
        bool leadingDivider = false;
        std::function<QWidget *(QWidget *)> divider;
        int rowInitialSize = 24;
        bool shadeActiveRow = false;
        QColor activeNameColour, otherNameColour, checkColour;
        QColor createColour, joinColour, deleteColour;
    };
    static const Palette &dark();
    static const Palette &light();

    struct Options {
        const Palette *palette = &dark();
        // Only the initial, with name and role as its tooltip; a tap does nothing.
        bool collapsed = false;
        bool open = false;
        // A tap on the box: the owner opens or closes the dropdown and builds the switcher anew.
        std::function<void()> toggle;
        // Where the actions run: the owner, which holds this switcher.
        std::function<BusinessActions::Place()> place;
        // Run before an action of the dropdown (the sidebar closes it first); may be empty.
        std::function<void()> beforeAction;
    };

    BusinessSwitcher(Options options, QWidget *parent = nullptr);

private:
    QWidget *_buildDropdown(const QList<BusinessAccess> &businesses, const QString &activeId);

    Options m_options;
};
