/*
 * Reads the HTTP status out of a captured failure, through ErrorText.
 */
#include "Attempt.h"

namespace Attempts {

int statusOf(std::exception_ptr failure)
{
    const std::optional<BackendError> error = ErrorText::backendError(failure);
    return error ? error->status() : 0;
}

} // namespace Attempts
