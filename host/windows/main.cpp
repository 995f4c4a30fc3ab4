#include "Startup.h"

#include <windows.h>

// The instance, the command line and the show command are not used: the arguments are read
// again from the process, and the window is always shown in its normal state.
int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    return RunZentu();
}
