/*
 * Builds each start-gate page without a parent, so whoever asks for one has to take ownership.
 */
#include "GateScreens.h"

#include "BusinessAccessScreen.h"
#include "HomeShell.h"
#include "auth/LoginScreen.h"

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
