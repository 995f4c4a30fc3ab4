#pragma once

#include <QString>

// Where business-scoped work learns which business is active and whose rows it writes. The
// live scope reads the signed-in user's business context (BusinessContext); a test installs its
// own with BusinessScope::Override, so services run without the global context.
class BusinessScope {
public:
    virtual ~BusinessScope() = default;

    // Empty: no business is active.
    virtual QString activeBusinessId() const = 0;
    // The user whose rows the business's work writes (a member works on the owner's); empty
    // when nobody is signed in.
    virtual QString effectiveUserId() const = 0;

    // The innermost override still alive, else the live scope.
    static const BusinessScope &current();
    static const BusinessScope &live();

    // Makes `scope` the current one until it is destroyed. Overrides nest; the scope must
    // outlive the override. Work reads the scope when it starts, so an override never needs to
    // outlive the requests begun under it.
    class Override {
    public:
        explicit Override(const BusinessScope &scope);
        ~Override();
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;

    private:
        const BusinessScope *m_previous;
    };
};

// A scope that always answers the same business and user.
class FixedBusinessScope : public BusinessScope {
public:
    explicit FixedBusinessScope(QString businessId = {}, QString userId = {})
        : m_businessId(std::move(businessId)), m_userId(std::move(userId))
    {
    }
    QString activeBusinessId() const override { return m_businessId; }
    QString effectiveUserId() const override { return m_userId; }

private:
    QString m_businessId;
    QString m_userId;
};
