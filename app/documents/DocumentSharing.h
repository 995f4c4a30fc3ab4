#pragma once

#include "utils/AppException.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

class BinaryMessenger;

// Printing and sharing finished documents through the host's printing and sharing plugins.
// Every call throws AppException with the plugin's message when it fails or cannot be reached.
class DocumentSharing {
public:
    static inline const QString printingChannel = QStringLiteral("zentu/printing");
    static inline const QString sharingChannel = QStringLiteral("zentu/sharing");

    // Where shared files went (the share folder and the copies in it).
    struct Shared {
        QString folder;
        QStringList files;
    };

    // The print dialog for the document; true when printed or saved, false when cancelled.
    static QCoro::Task<bool> printPdf(QByteArray bytes, QString fileName);
    static QCoro::Task<Shared> sharePdf(QByteArray bytes, QString fileName);
    // Written files, by their paths (the bulk share of lists).
    static QCoro::Task<Shared> shareFiles(QStringList paths);

    // A share whose files were copied and put on the clipboard, but no file manager could be
    // opened to show them (a desktop without one): the document did reach the share folder.
    class NotRevealed : public AppException {
    public:
        NotRevealed(QString message, Shared shared) : AppException(std::move(message)), m_shared(std::move(shared)) {}
        const Shared &shared() const { return m_shared; }

    private:
        Shared m_shared;
    };

    // The messenger of the running engine, or the one tests give.
    static void setMessengerForTesting(BinaryMessenger *messenger);
};
