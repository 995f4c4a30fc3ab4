/*
 * Answers a single channel method: it checks the requested extensions, turns them into a Qt name
 * filter, runs a modal dialog and sends back the chosen path. The dialog blocks the handler until
 * the user is done, and each path through the handler answers the call once.
 */
#include "FileSelectorPlugin.h"

#include "engine/EngineView.h"
#include "engine/MethodChannel.h"
#include "engine/PluginRegistrar.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPointer>
#include <QRegularExpression>
#include <QVariantMap>

namespace {
// Kept inside a function so that it exists on first use; an empty function means the platform
// dialog.
FileSelectorPlugin::Dialog &dialogOverride()
{
    static FileSelectorPlugin::Dialog dialog;
    return dialog;
}

QString showDialog(QWidget *parent, const QString &title, const QString &filter)
{
    if (dialogOverride())
        return dialogOverride()(parent, title, filter);
    return QFileDialog::getOpenFileName(parent, title, FileSelectorPlugin::startFolder(), filter);
}
} // namespace

QString FileSelectorPlugin::startFolder()
{
    // Qt may name a Pictures folder that does not exist, hence the check on disk.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void FileSelectorPlugin::setDialogForTesting(Dialog dialog)
{
    dialogOverride() = std::move(dialog);
}

// No label with "png" and "jpg" gives "Files (*.png *.jpg)"; the label "Images" with no extensions
// gives "Images (*)".
QString FileSelectorPlugin::nameFilter(const QString &label, const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    if (patterns.isEmpty())
        patterns.append(QStringLiteral("*"));
    return (label.isEmpty() ? QStringLiteral("Files") : label) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
           + QLatin1Char(')');
}

void FileSelectorPlugin::handle(QWidget *parent, const MethodCall &call, const MethodResult &result)
{
    if (call.method != QLatin1String("openFile")) {
        result.notImplemented();
        return;
    }
    // Arguments that are not a map read as an empty one, so the dialog then offers every file.
    const QVariantMap arguments = call.arguments.toMap();
    const QStringList extensions = arguments.value(QStringLiteral("extensions")).toStringList();
    // Extensions become part of the dialog's filter text: only plain letters and digits.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    // One bad extension rejects the whole call before a dialog appears.
    for (const QString &extension : extensions) {
        if (!plain.match(extension).hasMatch()) {
            result.error(QStringLiteral("invalid-argument"),
                         QStringLiteral("Extensions must be letters and digits without a dot"));
            return;
        }
    }
    const QString label = arguments.value(QStringLiteral("label")).toString();
    const QString path = showDialog(parent, QStringLiteral("Select an image"), nameFilter(label, extensions));
    result.success(path.isEmpty() ? QVariant() : QVariant(path));
}

void FileSelectorPlugin::registerWithRegistrar(PluginRegistrar *registrar)
{
    // The guarded pointer turns null if the view is destroyed first, and the dialog then opens
    // without a parent.
    QPointer<QWidget> parent = registrar->view();
    MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([parent](const MethodCall &call, MethodResult result) {
            handle(parent.data(), call, result);
        });
}
