#pragma once

#include <QCoroTask>
#include <QString>

// The folder the report PDFs are written to: the application documents folder (not downloads).
class PdfStorageService {
public:
    static QCoro::Task<QString> getDownloadDirectory();
};
