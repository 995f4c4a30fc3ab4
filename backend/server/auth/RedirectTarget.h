#pragma once

#include <QString>

// Where a followed sign-in link may send the browser. Only the site's own origin and
// loopback addresses (a desktop app's local callback) are accepted; anything else falls back
// to the site address, so a mailed link can never forward sign-in results elsewhere.
namespace RedirectTarget {

QString choose(const QString &requested, const QString &siteUrl);

} // namespace RedirectTarget
