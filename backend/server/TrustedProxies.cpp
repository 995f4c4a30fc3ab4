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

bool isIpv4Mapped(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 0; i < 10; ++i)
        if (bytes[i] != 0)
            return false;
    return bytes[10] == 0xff && bytes[11] == 0xff;
}

// One hop of X-Forwarded-For: an address, perhaps with a port ("203.0.113.7:4711",
// "[2001:db8::1]:4711"), written the usual way. A null address when it is none.
QHostAddress hopAddress(QByteArray hop)
{
    static const QRegularExpression port(QStringLiteral("^:\\d{1,5}$"));
    static const QRegularExpression dottedQuad(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    hop = hop.trimmed();
    if (hop.startsWith('[')) {
        const qsizetype close = hop.indexOf(']');
        if (close < 0 || (close + 1 < hop.size() && !port.match(QString::fromLatin1(hop.mid(close + 1))).hasMatch()))
            return {};
        hop = hop.mid(1, close - 1);
    } else if (hop.count(':') == 1) {
        const qsizetype colon = hop.indexOf(':');
        if (!port.match(QString::fromLatin1(hop.mid(colon))).hasMatch())
            return {};
        hop.truncate(colon);
    }
    // Qt also reads "2130706433" and "1.2.3" as IPv4 addresses; no proxy writes those.
    if (!hop.contains(':') && !dottedQuad.match(QString::fromLatin1(hop)).hasMatch())
        return {};
    QHostAddress address;
    if (!address.setAddress(QString::fromLatin1(hop)) || !address.scopeId().isEmpty())
        return {};
    return plain(address);
}

} // namespace

TrustedProxies TrustedProxies::parse(const QString &list, QString *problem)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    TrustedProxies proxies;
    for (const QString &entry : list.split(separators, Qt::SkipEmptyParts)) {
        // Qt reads "/8" as 0.0.0.0/8: a stray length must not trust a whole range.
        QPair<QHostAddress, int> network = entry.startsWith(u'/') ? QPair<QHostAddress, int>()
                                           : entry.contains(u'/') ? QHostAddress::parseSubnet(entry)
                                                                  : qMakePair(QHostAddress(entry), -1);
        if (network.first.isNull() || !network.first.scopeId().isEmpty()) {
            if (problem)
                *problem = QStringLiteral("\"%1\" is not an address or a network").arg(entry);
            return {};
        }
        const bool full = network.second < 0;
        if (isIpv4Mapped(network.first) && (full || network.second >= 96)) {
            // Clients are compared as IPv4 addresses, so such a network is the IPv4 one.
            network.first = plain(network.first);
            network.second = full ? 32 : network.second - 96;
        } else if (full) {
            network.second = network.first.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
        }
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
