#include "Attempt.h"

#include "BackendError.h"

namespace Attempts {

int statusOf(std::exception_ptr failure)
{
    if (!failure)
        return 0;
    try {
        std::rethrow_exception(failure);
    } catch (const BackendError &error) {
        return error.status();
    } catch (...) {
        return 0;
    }
}

} // namespace Attempts
