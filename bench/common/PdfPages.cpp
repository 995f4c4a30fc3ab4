/*
 * Writes the bytes to a temporary file, closes it so that they are flushed, and has QPdfDocument
 * count the pages.
 */
#include "PdfPages.h"

#include <QFile>
#include <QPdfDocument>
#include <QTemporaryDir>

int pagesOf(const QByteArray &pdf)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("report.pdf"));
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(pdf);
    file.close();
    QPdfDocument document;
    document.load(file.fileName());
    return document.pageCount();
}
