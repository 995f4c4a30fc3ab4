#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class PluginRegistrar;
struct MethodCall;
class MethodResult;

// Opening links in the program the desktop chooses, over the channel "zentu/url_launcher".
// Method "launch" with a map holding "url" (text): web, telephone and mail links only. It
// answers true once a program took the link and false when none did (xdg-open found nothing
// for it or could not run); a link that is not absolute or has another scheme is answered with
// the error "invalid-argument".
class UrlLauncherPlugin {
public:
    static constexpr const char *kRegistrationName = "UrlLauncherPlugin";
    static constexpr const char *kChannel = "zentu/url_launcher";

    // Hands `url` to a program and calls `done` with whether one took it.
    using Opener = std::function<void(const QUrl &url, std::function<void(bool opened)> done)>;

    static void registerWithRegistrar(PluginRegistrar *registrar);
    static void handle(const MethodCall &call, const MethodResult &result);

    static bool isLaunchable(const QUrl &url);
    // Replaces xdg-open (tests); an empty function restores it.
    static void setOpenerForTesting(Opener opener);
};
