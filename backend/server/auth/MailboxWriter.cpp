#include "MailboxWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <stdexcept>

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;

// Addresses are checked before they get here; this only keeps a file name a file name.
QString safeForFileName(const QString &address)
{
    QString name;
    for (const QChar c : address)
        name += (c.isLetterOrNumber() && c.unicode() < 128) || QStringLiteral("@.+-_").contains(c) ? c : QChar('_');
    return name.left(120);
}

} // namespace

namespace MailboxWriter {

QString write(const QString &folder, const MailMessage &message)
{
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerFolder))
        throw std::runtime_error("cannot create the mailbox folder");

    static std::atomic<quint32> sequence{QRandomGenerator::global()->bounded(100000u)};
    const QString stem = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss-zzz") + '-'
        + QString::number(sequence++ % 1000000).rightJustified(6, '0') + '-' + safeForFileName(message.to);
    const QString finalPath = QDir(folder).filePath(stem + ".eml");
    const QString partPath = QDir(folder).filePath('.' + stem + ".part");

    // Written under a hidden name and renamed, so a reader never sees half a message.
    QFile file(partPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
        throw std::runtime_error("cannot create a file in the mailbox folder");
    const QByteArray bytes = message.toRfc822();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || !QFile::rename(partPath, finalPath)) {
        QFile::remove(partPath);
        throw std::runtime_error("cannot write to the mailbox folder");
    }
    return finalPath;
}

int removeFor(const QString &folder, const QString &address)
{
    // Names end in "-<address>.eml"; the address is checked, so it holds no wildcard.
    const QString suffix = '-' + safeForFileName(address) + ".eml";
    QDir box(folder);
    int removed = 0;
    for (const QString &name : box.entryList({'*' + suffix}, QDir::Files))
        if (name.endsWith(suffix) && box.remove(name))
            ++removed;
    return removed;
}

} // namespace MailboxWriter
