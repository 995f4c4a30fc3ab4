/*
 * Answers the platform's writable documents folder, creating it when missing, and throws when
 * there is none or it can't be created.
 */
#include "PdfStorageService.h"

#include "utils/AppException.h"

#include <QDir>
#include <QStandardPaths>

QCoro::Task<QString> PdfStorageService::getDownloadDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty() || !QDir().mkpath(path))
        throw AppException(QStringLiteral("No documents folder is available"));
    co_return path;
}
