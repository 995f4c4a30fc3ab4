#pragma once

#include "models/Udhar.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// The credit book: loans and their movements of the active business (reads run unfiltered
// without one, and the row rules decide), and the four loan functions under the business-scoped
// call. Names and notes are sent trimmed; the backend checks the rest and keeps every total.
class UdharService {
public:
    // Newest first.
    static QCoro::Task<QList<UdharEntry>> getAllEntries();
    // Newest first.
    static QCoro::Task<QList<UdharTransaction>> getTransactions(qint64 loanId);
    // None when there is no such loan (or it is another business's).
    static QCoro::Task<std::optional<UdharEntry>> getEntryById(qint64 loanId);

    static QCoro::Task<void> giveUdhar(QString personName, double amount, QString sourceAccount, QString note);
    static QCoro::Task<void> takeUdhar(QString personName, double amount, QString receivedIn, QString note);
    static QCoro::Task<void> repayUdhar(qint64 loanId, double amount, QString paidFrom, QString note);
    static QCoro::Task<void> receivePayment(qint64 loanId, double amount, QString receivedIn, QString note);
};
