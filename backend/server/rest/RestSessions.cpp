#include "RestSessions.h"

std::vector<PgStatement> RestSessions::setup()
{
    // Bounded, so that a lock held elsewhere cannot keep the server from starting.
    return {{"SELECT set_config('statement_timeout', '20000', true)", {}}, {"SELECT zentu_rest.warm_session()", {}}};
}
