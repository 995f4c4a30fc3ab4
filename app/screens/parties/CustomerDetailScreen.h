#pragma once

#include "PartyDetailScreen.h"
#include "models/Customer.h"

// One customer: contact and tax details, quick counts, what they bought, paid and owe, and their
// invoices newest first. An invoice opens as its PDF preview, where a payment can be received;
// a payment received there reloads the page.
class CustomerDetailScreen : public PartyDetailScreen {
    Q_OBJECT
public:
    explicit CustomerDetailScreen(Customer customer, QWidget *parent = nullptr);

    const Customer &customer() const { return m_customer; }
    // From a tap on an invoice until its preview has closed (and a reload it asked for is done).
    bool isOpeningInvoice() const { return m_opening; }

    // Builds the invoice's PDF and shows the preview; an invoice that is gone opens nothing.
    QCoro::Task<void> _openInvoice(qint64 invoiceId);

protected:
    QCoro::Task<PartyAccount> fetchAccount(qint64 partyId) override;
    QString partyName() const override { return m_customer.name; }
    QList<InfoLine> infoLines() const override;
    QString statusColor(const QString &storedStatus) const override;
    void openDocument(qint64 documentId) override { _openInvoice(documentId); }

private:
    Customer m_customer;
    bool m_opening = false;
};
