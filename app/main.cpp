#include "app.h"
#include "engine/EngineApi.h"

// The entry routine the engine runs. It returns at once; start-up carries on in the event loop.
ZENTU_APP_ENTRY(main)
{
    if (!context)
        return 1;
    App::start(*context);
    return 0;
}
