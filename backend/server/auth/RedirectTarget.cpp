/*
 * Reduces a requested address to one the browser may be sent to, or to the site address when a
 * check fails.
 */
#include "RedirectTarget.h"

#include <QUrl>

namespace RedirectTarget {

QString choose(const QString &requested, const QString &siteUrl)
{
    if (requested.isEmpty())
        return siteUrl;
    const QUrl url(requested, QUrl::StrictMode);
    const QUrl site(siteUrl);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || !url.userInfo().isEmpty())
        return siteUrl;
    // An unwritten port reads as -1, so a site address without a port and a request naming :443
    // differ.
    const bool sameOrigin = url.scheme() == site.scheme() && url.host() == site.host() && url.port() == site.port();
    const bool loopback = url.host() == "127.0.0.1" || url.host() == "localhost" || url.host() == "::1";
    return sameOrigin || loopback ? url.toString(QUrl::FullyEncoded) : siteUrl;
}

} // namespace RedirectTarget
