#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Where documents are written and how: the documents folder (or the temporary folder), a name
// of their own per document, one write that replaces the file only once it is complete.
class DocumentFiles {
public:
    // The application documents folder, made when missing; AppException when there is none.
    static QString documentsFolder();
    // The temporary folder (a "zentu" folder inside it, made when missing).
    static QString temporaryFolder();

    // The file name of one document: the readable number part, the kind and, when the document
    // has one, its id ("INV_24-25_007_invoice-42.pdf"), so documents of two businesses or of
    // two kinds that share a number never overwrite each other, while writing the same document
    // again replaces its file. Without an id the name carries a fresh random part instead.
    static QString uniqueFileName(const QString &numberPart, const QString &kind, std::optional<qint64> id);

    // Writes `bytes` to folder/fileName through a temporary file that replaces the target only
    // when complete and flushed to disk; an earlier file of that name is untouched on failure.
    // Answers the path; AppException on failure.
    static QString writeFlushed(const QString &folder, const QString &fileName, const QByteArray &bytes);

    // Removes the documents folder's files of one document ("<number>_<kind>-<id>.pdf"), so a
    // deleted invoice's PDF cannot be sent by mistake later. Copies already shared stay where the
    // user put them. Best effort: a file that cannot be removed is left.
    static void removeSaved(const QString &kind, qint64 id);

    // Tests write into their own folders.
    static void setDocumentsFolderForTesting(std::optional<QString> folder);
    static void setTemporaryFolderForTesting(std::optional<QString> folder);
};
