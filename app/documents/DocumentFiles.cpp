/*
 * Resolves the folders that documents go to, names the PDF files, writes them and deletes a
 * document's saved ones. Both folder getters consult a process-wide override first and create the
 * folder on each call. The names built by uniqueFileName and the ending matched by removeSaved
 * must stay in step, since deletion finds files by name alone.
 */
#include "DocumentFiles.h"

#include "utils/AppException.h"

#include <QFile>
#include <QDir>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
std::optional<QString> &documentsOverride()
{
    static std::optional<QString> folder;
    return folder;
}

std::optional<QString> &temporaryOverride()
{
    static std::optional<QString> folder;
    return folder;
}

// Takes an empty path as no folder at all; mkpath also succeeds when the folder already exists, so
// repeated calls are harmless.
QString madeFolder(const QString &path, const QString &what)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        throw AppException(QStringLiteral("No ") + what + QStringLiteral(" is available"));
    return QDir(path).absolutePath();
}
} // namespace

QString DocumentFiles::documentsFolder()
{
    return madeFolder(documentsOverride().value_or(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)),
                      QStringLiteral("documents folder"));
}

QString DocumentFiles::temporaryFolder()
{
    return madeFolder(temporaryOverride().value_or(QDir::tempPath() + QStringLiteral("/zentu")),
                      QStringLiteral("temporary folder"));
}

QString DocumentFiles::uniqueFileName(const QString &numberPart, const QString &kind, std::optional<qint64> id)
{
    // Id 42 gives "42"; without an id, a random 64-bit number in base 36 follows "new-", so
    // removeSaved, which looks for a decimal id, does not match such a file.
    const QString identity = id ? QString::number(*id)
                                : QStringLiteral("new-") + QString::number(QRandomGenerator::global()->generate64(), 36);
    return numberPart + QLatin1Char('_') + kind + QLatin1Char('-') + identity + QStringLiteral(".pdf");
}

QString DocumentFiles::writeFlushed(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    // A separator or a dot name would let the path leave `folder`, so the name must be a single
    // plain component.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName == QLatin1String("..") || fileName == QLatin1String("."))
        throw AppException(QStringLiteral("Invalid document file name"));
    const QString path = folder + QLatin1Char('/') + fileName;
    // A throw before commit() leaves the target alone, because QSaveFile drops its temporary file
    // when destroyed. A short write counts as failure too.
    QSaveFile file(path);
    // commit() flushes and syncs the temporary file before it takes the target's place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppException(QStringLiteral("Could not write ") + fileName + QStringLiteral(": ") + file.errorString());
    return path;
}

void DocumentFiles::removeSaved(const QString &kind, qint64 id)
{
    QString folder;
    try {
        folder = documentsFolder();
    } catch (const AppException &) {
        return; // no documents folder: nothing was saved there
    }
    // The leading underscore and the hyphen pin the whole kind and id: "_invoice-2.pdf" does not
    // match a file ending in "_invoice-42.pdf".
    const QString ending = QLatin1Char('_') + kind + QLatin1Char('-') + QString::number(id) + QStringLiteral(".pdf");
    const QDir documents(folder);
    for (const QString &name : documents.entryList(QDir::Files))
        if (name.endsWith(ending))
            QFile::remove(documents.filePath(name));
}

void DocumentFiles::setDocumentsFolderForTesting(std::optional<QString> folder)
{
    documentsOverride() = std::move(folder);
}

void DocumentFiles::setTemporaryFolderForTesting(std::optional<QString> folder)
{
    temporaryOverride() = std::move(folder);
}
