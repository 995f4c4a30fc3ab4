#include "PdfStorageService.h"

#include "DocumentFiles.h"

QCoro::Task<QString> PdfStorageService::getDownloadDirectory()
{
    // The documents folder every document uses (tests point it at a folder of their own).
    co_return DocumentFiles::documentsFolder();
}
