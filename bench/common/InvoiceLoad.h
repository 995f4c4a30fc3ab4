#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <thread>
#include <vector>

class PgConnection;

// Another shop on the same server, busy selling: its own owner, business and items with ample
// stock, and clients that create invoices of three lines through the REST interface, one after
// the other each, until stopped. A benchmark runs a read of its own while they write.
class InvoiceLoad {
public:
    struct Server {
        QUrl url;
        QByteArray key;
        QByteArray secret;
    };

    // Makes the shop. `history` earlier invoices (without lines) are written into it first, as a
    // shop with its books on a shared server would have them.
    InvoiceLoad(PgConnection &db, const Server &server, int history);
    ~InvoiceLoad();

    void start(int clients);
    // Stops the clients after the invoice each is sending.
    void stop();

    int created() const { return m_created; }
    int failed() const { return m_failed; }
    QString businessId() const { return m_business; }

private:
    QByteArray invoiceBody(int serial) const;

    Server m_server;
    QString m_business;
    QList<qint64> m_items;
    QByteArray m_head;
    std::vector<std::thread> m_clients;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_created{0};
    std::atomic<int> m_failed{0};
    std::atomic<int> m_serial{0};
};
