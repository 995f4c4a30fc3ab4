/*
 * Keeps one process-wide optional context in a function-local static; set replaces it whole, and
 * the getters read it afresh on each call.
 */
#include "BusinessContext.h"

#include "SignedInUser.h"

namespace {
std::optional<TeamContext> &held()
{
    static std::optional<TeamContext> context;
    return context;
}
} // namespace

const std::optional<TeamContext> &BusinessContext::current()
{
    return held();
}

void BusinessContext::set(std::optional<TeamContext> context)
{
    held() = std::move(context);
}

QString BusinessContext::activeBusinessId()
{
    const auto &context = held();
    return context ? context->activeBusinessId : QString();
}

QString BusinessContext::effectiveUserId()
{
    // A held context decides alone, even with an empty effectiveUserId; the signed-in id is asked
    // for only without one.
    if (const auto &context = held())
        return context->effectiveUserId;
    return SignedInUser::id().value_or(QString());
}
