#include "TrustedProxies.h"

#include <QRegularExpression>

namespace {

// An IPv4 client of a dual-stack socket arrives as ::ffff:a.b.c.d; it is the IPv4 address.
QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

// One hop of X-Forwarded-For: an address, perhaps with a port ("203.0.113.7:4711",
// "[2001:db8::1]:4711"). A null address when it is none.
QHostAddress hopAddress(QByteArray hop)
{
    hop = hop.trimmed();
    if (hop.startsWith('[')) {
        const qsizetype close = hop.indexOf(']');
        if (close < 0)
            return {};
        hop = hop.mid(1, close - 1);
    } else if (hop.count(':') == 1) {
        hop.truncate(hop.indexOf(':'));
    }
    QHostAddress address;
    if (hop.isEmpty() || !address.setAddress(QString::fromLatin1(hop)) || !address.scopeId().isEmpty())
        return {};
    return plain(address);
}

} // namespace

TrustedProxies TrustedProxies::parse(const QString &list, QString *problem)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    TrustedProxies proxies;
    for (const QString &entry : list.split(separators, Qt::SkipEmptyParts)) {
        QPair<QHostAddress, int> network = entry.contains(u'/') ? QHostAddress::parseSubnet(entry)
                                                                : qMakePair(QHostAddress(entry), -1);
        if (network.first.isNull()) {
            if (problem)
                *problem = QStringLiteral("\"%1\" is not an address or a network").arg(entry);
            return {};
        }
        network.first = plain(network.first);
        if (network.second < 0)
            network.second = network.first.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
        proxies.m_networks.append(network);
    }
    return proxies;
}

bool TrustedProxies::trusts(const QHostAddress &address) const
{
    const QHostAddress client = plain(address);
    for (const auto &[network, length] : m_networks)
        if (client.isInSubnet(network, length))
            return true;
    return false;
}

QHostAddress TrustedProxies::clientOf(const QHostAddress &peer, const QList<QByteArray> &forwardedFor) const
{
    QHostAddress client = plain(peer);
    if (!trusts(client))
        return client;
    QList<QByteArray> hops;
    for (const QByteArray &line : forwardedFor)
        hops += line.split(',');
    while (!hops.isEmpty() && trusts(client)) {
        const QHostAddress previous = hopAddress(hops.takeLast());
        // A hop that is no address: nothing further left of it can be believed either.
        if (previous.isNull())
            break;
        client = previous;
    }
    return client;
}
