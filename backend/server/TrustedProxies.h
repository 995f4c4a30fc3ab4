#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

// The proxies (a load balancer, say) whose X-Forwarded-For the server believes. Behind one,
// every request comes from the proxy's address, so limits kept per client address would be one
// limit for everybody; the client is then the address the proxy says it forwarded for.
//
// Only a trusted sender's header counts, read from its right end: each trusted hop names the
// one before it, and the first address that is not a trusted proxy is the client. What a
// client writes into the header itself stays to the left of what the trusted hops added, so
// it is never reached.
class TrustedProxies {
public:
    // `list`: addresses and networks ("10.0.0.5, 10.1.0.0/16, fd00::/8"), commas or spaces
    // between them. Answers the empty list and sets `problem` when an entry is not one.
    static TrustedProxies parse(const QString &list, QString *problem = nullptr);

    bool isEmpty() const { return m_networks.isEmpty(); }
    bool trusts(const QHostAddress &address) const;
    // The client behind `peer`, given the values of every X-Forwarded-For line in order.
    QHostAddress clientOf(const QHostAddress &peer, const QList<QByteArray> &forwardedFor) const;

private:
    QList<QPair<QHostAddress, int>> m_networks;
};
