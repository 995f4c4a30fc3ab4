#pragma once

#include "utils/AppException.h"

// An online order that already became an invoice: the second conversion is refused.
class OnlineOrderAlreadyConvertedException : public AppException {
public:
    explicit OnlineOrderAlreadyConvertedException(qint64 orderId)
        : AppException(QStringLiteral("Online order #%1 was already converted to an invoice.").arg(orderId)),
          m_orderId(orderId)
    {
    }

    qint64 orderId() const { return m_orderId; }
    QString toString() const override { return message(); }

private:
    qint64 m_orderId;
};
