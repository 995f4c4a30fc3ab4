#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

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

// The page a customer's or a supplier's detail screen shows: the party's details, its figures
// and its documents. Derived screens say how the account is read, what the texts are and what a
// document tap opens. The page never edits the party.
class PartyDetailScreen : public QWidget {
    Q_OBJECT
public:
    bool isLoading() const { return m_loading; }
    // The failure of the first load, shown with Retry and Go Back; a failed reload keeps the page.
    const std::optional<QString> &loadError() const { return m_loadError; }
    const PartyAccount &account() const { return m_account; }
    int documentCount() const { return int(m_account.documents.size()); }
    int pendingCount() const { return m_pending; }
    // Loads started and not yet answered, stale ones included.
    int loadsRunning() const { return m_loadsRunning; }

    // Reads the figures and documents; when loads overlap only the latest started one is applied.
    QCoro::Task<void> _loadSummary();

    // Rows whose "payment_status", in lower case, is "unpaid" or "partial".
    static int countPending(const QList<QJsonObject> &rows);
    // The row's "id" when it is a whole number.
    static std::optional<qint64> documentId(const QJsonObject &row);
    // The India date of "created_at" as yyyy-MM-dd; a text that is no instant up to its first "T".
    static QString documentDate(const QJsonObject &row);

protected:
    struct Texts {
        QString objectName;       // "customerDetailScreen"
        QString title;            // "Customer Details"
        QString line;             // under the name
        QString countLabel;       // "Total Invoices"
        QString pendingLabel;     // "Pending Invoices"
        QString infoTitle;        // "Customer Information"
        QString firstLabel;       // "Total Sales"
        QString secondLabel;      // "Received"
        QString documentsHeading; // "Invoices"
        QString emptyText;        // "No invoices found"
        QString numberKey;        // "invoice_number"
    };
    struct InfoLine {
        QString label;
        QString value;            // as stored; trimmed and replaced by the fallback when empty
        bool stacked = false;
        QString fallback = QStringLiteral("—");
    };

    PartyDetailScreen(std::optional<qint64> partyId, Texts texts, QWidget *parent);
    // The first draw and load; derived constructors call it last.
    void start();

    virtual QCoro::Task<PartyAccount> fetchAccount(qint64 partyId) = 0;
    virtual QString partyName() const = 0;
    virtual QList<InfoLine> infoLines() const = 0;
    virtual QString statusColor(const QString &storedStatus) const = 0;
    virtual void openDocument(qint64 documentId) = 0;

private:
    void _redraw();
    QWidget *_buildPage(QWidget *parent);

    std::optional<qint64> m_partyId;
    Texts m_texts;
    bool m_loading = true;
    bool m_loadedOnce = false;
    quint64 m_loadSerial = 0;
    int m_loadsRunning = 0;
    std::optional<QString> m_loadError;
    PartyAccount m_account;
    int m_pending = 0;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};
