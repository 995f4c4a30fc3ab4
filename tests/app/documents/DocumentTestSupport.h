#pragma once

// What the document tests share: reading PDFs back with poppler, a picture to print and a small
// HTTP server whose answers each test picks by path.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>

// The text poppler reads from a PDF (its layout kept), or from one page; `raw` gives the texts
// in the order they were drawn instead.
QString pdfText(const QByteArray &pdf, int page = 0, bool raw = false);
int pdfPageCount(const QByteArray &pdf);
// Page `page` rendered to a PNG file in `folder`; its path ("" when poppler failed).
QString pdfPagePng(const QByteArray &pdf, int page, const QString &folder, const QString &name);
// Where tests leave pictures of documents to look at: ZENTU_DOCUMENT_SHOTS, else none.
QString documentShotsFolder();

// A picture of `size` in one colour with a darker frame, as PNG bytes.
QByteArray pngBytes(QSize size, QColor colour);

// A one-thread HTTP/1.0 server for picture addresses: every path answers what its handler
// gives; a handler that answers nothing leaves the connection open (a stalled server).
class PictureServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool stall = false;
        qint64 announcedLength = -1; // a Content-Length other than the body's
    };
    PictureServer();
    QString url(const QString &path) const;
    QHash<QString, Answer> answers;
    int requests = 0;

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_stalled;
};
