/*
 * Hands PDF bytes to poppler's command-line tools and serves test pictures over HTTP on the
 * loopback address. Each PDF helper writes its bytes to a temporary file of its own, runs one tool
 * on it and reads back the output or the file it made. The server has no thread: its answers go
 * out only while the event loop of the thread that made it is running, so a test has to wait for a
 * picture without blocking that loop.
 */
#include "DocumentTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryFile>

namespace {
// The caller owns `file` because its destructor deletes the PDF: the returned path is good only
// while that object lives.
QString writeTemporary(const QByteArray &pdf, QTemporaryFile &file)
{
    file.setFileTemplate(QDir::tempPath() + QStringLiteral("/zentu-doc-XXXXXX.pdf"));
    file.open();
    file.write(pdf);
    // Another process reads the file next, so the bytes must leave Qt's buffer first.
    file.flush();
    return file.fileName();
}

// A program that cannot start gives empty output, which callers turn into empty text, -1 pages or
// an empty path.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}
} // namespace

QString pdfText(const QByteArray &pdf, int page, bool raw)
{
    QTemporaryFile file;
    const QString path = writeTemporary(pdf, file);
    QStringList arguments{raw ? QStringLiteral("-raw") : QStringLiteral("-layout")};
    // Page 3 becomes "-f 3 -l 3"; with 0 no range is passed and the whole document is read.
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << path << QStringLiteral("-");
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), arguments));
}

int pdfPageCount(const QByteArray &pdf)
{
    QTemporaryFile file;
    const QString path = writeTemporary(pdf, file);
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

QString pdfPagePng(const QByteArray &pdf, int page, const QString &folder, const QString &name)
{
    QTemporaryFile file;
    const QString path = writeTemporary(pdf, file);
    const QString prefix = folder + QLatin1Char('/') + name;
    // With -singlefile the tool adds no page number, so the picture is exactly `prefix` plus
    // ".png".
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), path, prefix});
    const QString png = prefix + QStringLiteral(".png");
    return QFile::exists(png) ? png : QString();
}

QString documentShotsFolder()
{
    const QString folder = qEnvironmentVariable("ZENTU_DOCUMENT_SHOTS");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

QByteArray pngBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(QPen(colour.darker(160), 4));
    // The 4-wide pen straddles its line, so an inset of 2 keeps the whole frame inside the
    // picture.
    painter.drawRect(QRect(QPoint(2, 2), size - QSize(4, 4)));
    painter.drawLine(QPoint(0, 0), QPoint(size.width(), size.height()));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

PictureServer::PictureServer()
{
    // Port 0 lets the system pick a free port, which url() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // Peeking leaves a partial request in the socket, so the next readyRead sees it
                // from its start.
                const QByteArray request = socket->peek(8192);
                if (!request.contains("\r\n\r\n"))
                    return;
                socket->readAll();
                ++requests;
                const QString path = QString::fromLatin1(request.split(' ').value(1));
                const Answer answer = answers.value(path, Answer{404, "not found"});
                if (answer.stall) {
                    // The socket stays open unanswered; its QPointer turns null once a disconnect
                    // deletes it.
                    m_stalled.append(socket);
                    return;
                }
                QByteArray head = "HTTP/1.0 " + QByteArray::number(answer.status) + " X\r\nContent-Length: "
                                  + QByteArray::number(answer.announcedLength >= 0 ? answer.announcedLength
                                                                                    : answer.body.size())
                                  + "\r\nConnection: close\r\n\r\n";
                socket->write(head + answer.body);
                // Closes only after the pending bytes are written.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString PictureServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}
