/*
 * Chooses the scope through one pointer: null means the live scope, otherwise the override
 * installed last.
 */
#include "BusinessScope.h"

#include "services/core/BusinessContext.h"

namespace {

class LiveBusinessScope : public BusinessScope {
public:
    QString activeBusinessId() const override { return BusinessContext::activeBusinessId(); }
    QString effectiveUserId() const override { return BusinessContext::effectiveUserId(); }
};

const BusinessScope *overridden = nullptr;

} // namespace

const BusinessScope &BusinessScope::live()
{
    static const LiveBusinessScope scope;
    return scope;
}

const BusinessScope &BusinessScope::current()
{
    return overridden ? *overridden : live();
}

BusinessScope::Override::Override(const BusinessScope &scope) : m_previous(overridden)
{
    overridden = &scope;
}

BusinessScope::Override::~Override()
{
    // Puts back what this override replaced, which holds only if overrides end in reverse order of
    // their creation.
    overridden = m_previous;
}
