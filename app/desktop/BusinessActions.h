#pragma once

#include "models/BusinessAccess.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

class ActionRunner;

// The seven business and account actions of the workspace. The desktop sidebar and the drawer
// both run them; `Place` says which view runs them and how that view closes its dropdown or
// itself, where the two differ.
class BusinessActions {
public:
    struct Place {
        QWidget *view = nullptr;              // the sidebar or the drawer
        ActionRunner *runner = nullptr;       // the view's: what follows an answer runs only while it is open
        bool isDrawer = false;
        std::function<void()> closeDropdown;  // the sidebar's dropdown; the drawer's on a re-pick
        std::function<void()> closePanel;     // the drawer closing itself (none for the sidebar)
        std::function<void()> businessChanged; // the shell's business-changed operation
    };

    static QCoro::Task<void> switchBusiness(Place place, BusinessAccess business);
    static QCoro::Task<void> createBusiness(Place place);
    static QCoro::Task<void> joinTeam(Place place);
    static QCoro::Task<void> deleteBusiness(Place place);
    static QCoro::Task<void> leaveTeam(Place place);
    static QCoro::Task<void> logout(Place place);
    static QCoro::Task<void> deleteAccount(Place place);

private:
    static bool _shown(const Place &place);
    static QCoro::Task<void> _openThenRestart(Place place, QWidget *screen);
};
