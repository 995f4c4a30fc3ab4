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
    // Writes only `changes` (profile columns) to the active business's row, so what others
    // changed meanwhile (a counter raised by a new invoice, the tax switch) stays as it is. A
    // business without a row gets `complete` inserted instead. Nothing to change sends nothing.
    static QCoro::Task<void> saveProfileChanges(QJsonObject changes, BusinessProfile complete);
    // The columns whose values differ between the two profiles, with their values in `after`.
    static QJsonObject changedFields(const BusinessProfile &before, const BusinessProfile &after);

    static QCoro::Task<std::optional<QJsonObject>> _getScopedProfile();
    static QCoro::Task<std::optional<qint64>> _getScopedProfileId();
    // The first of the two values whose trimmed text is not empty (else the second, trimmed).
    static QString _firstNonEmpty(const QJsonValue &first, const QJsonValue &second);
};
