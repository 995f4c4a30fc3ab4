#pragma once

#include "Party.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class QScrollArea;
class QVBoxLayout;

// What one load of a party's account brings: its three money figures and its documents,
// newest first.
struct PartyAccount {
    double first = 0;
    double second = 0;
    double due = 0;
    QList<QJsonObject> documents;
};

// One customer or supplier: contact and tax details, quick counts, the account's three figures
// and the party's documents newest first, all worded for its kind. A customer's invoice opens as
// its PDF preview, and a payment received there reloads the page; a supplier's purchase bill
// opens in its detail screen, and the page reloads whenever that closes. The page never edits
// the party.
class PartyDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit PartyDetailScreen(Party party, QWidget *parent = nullptr);

    const Party &party() const { return m_party; }
    bool isLoading() const;
    // The failure of the first load, shown with Retry and Go Back; a failed reload keeps the page.
    std::optional<QString> loadError() const;
    const PartyAccount &account() const;
    int documentCount() const { return int(account().documents.size()); }
    int pendingCount() const { return m_pending; }
    // Loads started and not yet answered, stale ones included.
    int loadsRunning() const;
    // From a tap on a document until the screen it opened has closed.
    bool isOpeningDocument() const;

    // Reads the figures and documents; when loads overlap only the latest started one is applied.
    QCoro::Task<void> _loadSummary();
    // Opens the document as its kind does; a document that is gone opens nothing.
    QCoro::Task<void> _openDocument(qint64 documentId);

    // Rows whose "payment_status", in lower case, is "unpaid" or "partial".
    static int countPending(const QList<QJsonObject> &rows);
    // The row's "id" when it is a whole number.
    static std::optional<qint64> documentId(const QJsonObject &row);
    // The India date of "created_at" as yyyy-MM-dd; a text that is no instant up to its first "T".
    static QString documentDate(const QJsonObject &row);

private:
    struct Texts;
    static const Texts &textsFor(const Party &party);

    void _redraw();
    QWidget *_buildPage(QWidget *parent);
    void _onAccountChanged();
    QString _statusColor(const QString &storedStatus) const;
    // A customer's invoice: its PDF is built, then shown in the preview.
    QCoro::Task<void> _openInvoice(qint64 invoiceId);
    // The screen `make` builds, on top; the page reloads after it closed when `reloadAfter` says so
    // of what it closed with.
    QCoro::Task<void> _openOver(std::function<QWidget *()> make, std::function<bool(const QVariant &)> reloadAfter);

    Party m_party;
    const Texts &m_texts;
    ActionRunner *m_runner;
    // The figures and documents; when loads overlap only the latest started one is applied.
    LiveQuery<PartyAccount> *m_account;
    int m_previewsBuilding = 0;
    int m_pending = 0;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};
