#include "BusinessScope.h"

#include "services/team/TeamService.h"

namespace {

class LiveBusinessScope : public BusinessScope {
public:
    QString activeBusinessId() const override { return TeamService::activeBusinessId(); }
    QString effectiveUserId() const override { return TeamService::effectiveUserId(); }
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
    overridden = m_previous;
}
