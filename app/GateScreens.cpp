/*
 * Builds the gate's pages without a parent, so whoever asks for one has to place it.
 */
#include "GateScreens.h"

#include "desktop/HomeShell.h"
#include "screens/auth/LoginScreen.h"
#include "screens/business/BusinessAccessScreen.h"

QWidget *GateScreens::createLoginScreen()
{
    return new LoginScreen;
}

QWidget *GateScreens::createHomeShell()
{
    return new HomeShell;
}

QWidget *GateScreens::createBusinessAccessScreen()
{
    return new BusinessAccessScreen;
}
