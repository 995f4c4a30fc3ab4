#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class PluginRegistrar;
struct MethodCall;
class MethodResult;

// Sharing files over the channel "zentu/sharing". This desktop has no share sheet: method
// "shareFiles" with a map of "paths" (list of texts) copies the files into the share folder (a
// folder "Shared" in the documents folder), puts their addresses on the clipboard and opens the
// folder in the file manager. It answers a map of "folder" and "files" (the copies), or an error:
// "invalid-argument" (no paths, or one that is not a readable regular file), "copy-failed", or
// "reveal-failed" when the files were copied but no file manager could be opened (its details
// carry the same map).
class SharingPlugin {
public:
    static constexpr const char *kRegistrationName = "SharingPlugin";
    static constexpr const char *kChannel = "zentu/sharing";

    // Opens a folder in the file manager; false when that cannot be done.
    using Reveal = std::function<bool(const QString &folder)>;

    struct Outcome {
        QString folder;
        QStringList files;
        QString errorCode; // empty on success
        QString errorMessage;
        QVariantMap toMap() const;
    };

    static void registerWithRegistrar(PluginRegistrar *registrar);
    static void handle(const MethodCall &call, const MethodResult &result);

    // The work of "shareFiles", for this plugin and the printing plugin's share.
    static Outcome shareFiles(const QStringList &paths);
    // Writes `bytes` into the share folder as `fileName` (its own name only) and shares it.
    static Outcome shareBytes(const QByteArray &bytes, const QString &fileName);

    static QString shareFolder();
    static void setShareFolderForTesting(std::optional<QString> folder);
    // Replaces the file manager (tests); an empty function restores xdg-open.
    static void setRevealForTesting(Reveal reveal);
};
