/*
 * Copies files or raw bytes into one share folder, puts the copies on the clipboard and opens the
 * folder in the file manager. A channel call enters at handle(), which turns the arguments into
 * paths for shareFiles(); shareBytes() is the second way in, for content that is not yet a file.
 * Both end in finish() once the copies are written, and both report through an Outcome. The two
 * overrides are process-wide statics, so a value set by one test stays until it is reset.
 */
#include "SharingPlugin.h"

#include "engine/MethodChannel.h"
#include "engine/PluginRegistrar.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {
// No value means the folder under the documents location. An empty string still counts as set, and
// then both share methods stop with copy-failed.
std::optional<QString> &folderOverride()
{
    static std::optional<QString> folder;
    return folder;
}

SharingPlugin::Reveal &revealOverride()
{
    static SharingPlugin::Reveal reveal;
    return reveal;
}

bool reveal(const QString &folder)
{
    if (revealOverride())
        return revealOverride()(folder);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    // The folder is one argument, never shell text.
    return QProcess::startDetached(opener, {QUrl::fromLocalFile(folder).toString()});
}

// Leaves folder empty, which is how handle() tells an error with nothing to show from a reveal
// failure that still has copies.
SharingPlugin::Outcome failure(const QString &code, const QString &message)
{
    SharingPlugin::Outcome outcome;
    outcome.errorCode = code;
    outcome.errorMessage = message;
    return outcome;
}

void putOnClipboard(const QStringList &files)
{
    // The clipboard belongs to QGuiApplication. Under a plain QCoreApplication this step is
    // skipped and the share goes on.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(file));
    // The addresses serve programs that paste files, the text those that paste plain paths, one a
    // line. setMimeData() takes ownership, so data is not deleted here.
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setText(files.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data);
}

// A name of its own inside the share folder: no folder parts, never empty or a dot name.
bool plainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

SharingPlugin::Outcome finish(const QString &folder, const QStringList &copies)
{
    SharingPlugin::Outcome outcome;
    outcome.folder = folder;
    outcome.files = copies;
    // The clipboard is filled before the folder is opened, so a reveal failure still leaves the
    // copies ready to paste.
    putOnClipboard(copies);
    if (!reveal(folder)) {
        outcome.errorCode = QStringLiteral("reveal-failed");
        outcome.errorMessage = QStringLiteral("The files were copied to ") + folder
                               + QStringLiteral(", but no file manager could be opened");
    }
    return outcome;
}
} // namespace

QVariantMap SharingPlugin::Outcome::toMap() const
{
    return {{"folder", folder}, {"files", files}};
}

QString SharingPlugin::shareFolder()
{
    if (folderOverride())
        return *folderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Shared");
}

void SharingPlugin::setShareFolderForTesting(std::optional<QString> folder)
{
    folderOverride() = std::move(folder);
}

void SharingPlugin::setRevealForTesting(Reveal reveal)
{
    revealOverride() = std::move(reveal);
}

SharingPlugin::Outcome SharingPlugin::shareFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return failure(QStringLiteral("invalid-argument"), QStringLiteral("No files to share"));
    // Every path is checked before the first copy, so one bad path refuses the whole call with
    // nothing written.
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile() || !info.isReadable())
            return failure(QStringLiteral("invalid-argument"), QStringLiteral("Not a file: ") + path);
    }
    const QString folder = shareFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return failure(QStringLiteral("copy-failed"), QStringLiteral("The share folder cannot be made"));
    // Resolved only after mkpath(), because canonicalFilePath() is empty for a folder that does
    // not exist. The comparison below needs links resolved on both sides.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QStringList copies;
    for (const QString &path : paths) {
        const QString target = canonicalFolder + QLatin1Char('/') + QFileInfo(path).fileName();
        // A file already in the share folder is shared as it is.
        if (QFileInfo(path).canonicalFilePath() == target) {
            copies.append(target);
            continue;
        }
        QFile source(path);
        // QSaveFile writes to a temporary file and puts it in place at commit(), so an early
        // return leaves an existing target as it was. Copies committed in earlier rounds stay in
        // the folder.
        QSaveFile copy(target);
        if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly))
            return failure(QStringLiteral("copy-failed"), QStringLiteral("Could not copy ") + path);
        while (!source.atEnd()) {
            // Reads at most 1 MiB at a time, so a 2.5 MiB file takes three rounds. An empty chunk
            // before the end is a read error.
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty() || copy.write(chunk) != chunk.size())
                return failure(QStringLiteral("copy-failed"), QStringLiteral("Could not copy ") + path);
        }
        if (!copy.commit())
            return failure(QStringLiteral("copy-failed"), QStringLiteral("Could not copy ") + path);
        copies.append(target);
    }
    return finish(canonicalFolder, copies);
}

SharingPlugin::Outcome SharingPlugin::shareBytes(const QByteArray &bytes, const QString &fileName)
{
    // "a.pdf" passes; "../a.pdf" is refused for its slash, as it would land outside the share
    // folder.
    if (!plainFileName(fileName))
        return failure(QStringLiteral("invalid-argument"), QStringLiteral("Invalid file name"));
    const QString folder = shareFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return failure(QStringLiteral("copy-failed"), QStringLiteral("The share folder cannot be made"));
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString target = canonicalFolder + QLatin1Char('/') + fileName;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failure(QStringLiteral("copy-failed"), QStringLiteral("Could not write ") + fileName);
    return finish(canonicalFolder, {target});
}

void SharingPlugin::handle(const MethodCall &call, const MethodResult &result)
{
    if (call.method != QLatin1String("shareFiles")) {
        result.notImplemented();
        return;
    }
    // A missing argument becomes an empty list, which shareFiles() refuses as invalid-argument.
    const QVariant paths = call.arguments.toMap().value(QStringLiteral("paths"));
    QStringList list;
    for (const QVariant &path : paths.toList()) {
        if (path.typeId() != QMetaType::QString) {
            result.error(QStringLiteral("invalid-argument"), QStringLiteral("Paths must be texts"));
            return;
        }
        list.append(path.toString());
    }
    const Outcome outcome = shareFiles(list);
    if (outcome.errorCode.isEmpty())
        result.success(outcome.toMap());
    else
        result.error(outcome.errorCode, outcome.errorMessage, outcome.folder.isEmpty() ? QVariant() : outcome.toMap());
}

void SharingPlugin::registerWithRegistrar(PluginRegistrar *registrar)
{
    MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const MethodCall &call, MethodResult result) { handle(call, result); });
}
