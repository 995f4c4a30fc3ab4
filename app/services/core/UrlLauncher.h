#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>

// Opens links (chat, telephone, web) in the program the desktop chooses, through the host's
// URL-launcher plugin. Never fails: anything that keeps the link from opening answers false.
class UrlLauncher {
public:
    static inline const QString channel = QStringLiteral("zentu/url_launcher");

    static QCoro::Task<bool> launch(QUrl url);

    // Takes every link in place of the plugin (tests); an empty function restores the plugin.
    using Launch = std::function<bool(const QUrl &url)>;
    static void setLaunchForTesting(Launch launch);
};
