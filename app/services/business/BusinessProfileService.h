#pragma once

#include "models/BusinessProfile.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The business profile of the active business: its "business_profiles" row, with the identity
// texts completed from the business's own row.
class BusinessProfileService {
public:
    // The merged profile, or the default profile when there is nothing to read.
    static QCoro::Task<BusinessProfile> getProfile();
    // Writes the profile to the active business's row, inserting it when there is none.
    // Without an active business: "No active business selected", nothing written.
    static QCoro::Task<void> saveProfile(BusinessProfile profile);

    static QCoro::Task<std::optional<QJsonObject>> _getScopedProfile();
    static QCoro::Task<std::optional<qint64>> _getScopedProfileId();
    // The first of the two values whose trimmed text is not empty (else the second, trimmed).
    static QString _firstNonEmpty(const QJsonValue &first, const QJsonValue &second);
};
