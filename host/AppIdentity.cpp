/*
 * Sets the names Qt uses for the program and, on Unix, offers a private per-user runtime folder
 * when XDG_RUNTIME_DIR is unset or empty.
 */
#include "AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace AppIdentity {

void prepareEnvironment()
{
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    // The folder must be the user's alone (0700); one that is not stays unused.
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    // The mkdir result is ignored because the folder may remain from an earlier run; this check
    // decides. lstat does not follow links, so a symbolic link in the folder's place fails
    // S_ISDIR.
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 0777) == 0700)
        qputenv("XDG_RUNTIME_DIR", path);
#endif
}

void apply(const char *version)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zentu"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentu"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(version));
}

} // namespace AppIdentity
