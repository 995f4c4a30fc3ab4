#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class PluginRegistrar;
class QWidget;
struct MethodCall;
class MethodResult;

// File open dialogs over the channel "zentu/file_selector". Method "openFile" with a map of
// "label" (text) and "extensions" (list of texts without dots) shows the platform's open dialog
// for one file and answers its path, or null when the user cancels.
class FileSelectorPlugin {
public:
    static constexpr const char *kRegistrationName = "FileSelectorPlugin";
    static constexpr const char *kChannel = "zentu/file_selector";

    // What shows the dialog: parent, title, name filter -> chosen path ("" when cancelled).
    using Dialog = std::function<QString(QWidget *parent, const QString &title, const QString &filter)>;

    static void registerWithRegistrar(PluginRegistrar *registrar);
    // Replaces the platform dialog (tests); an empty function restores it.
    static void setDialogForTesting(Dialog dialog);

    // "Images (*.png *.jpg)"; every file when no extension is given.
    static QString nameFilter(const QString &label, const QStringList &extensions);
    // Where the dialog opens: the user's Pictures folder, else home (never the program's folder).
    static QString startFolder();
    static void handle(QWidget *parent, const MethodCall &call, const MethodResult &result);
};
