#pragma once

#include "services/core/LiveQuery.h"

#include "models/Quotation.h"
#include "screens/salesdocs/SalesDocListScreen.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The "Quotations" section: search, six status tabs, three counters, the cards, and the button
// to write a new quotation. A failed load stands in the list's place.
class QuotationsScreen : public SalesDocListScreen {
    Q_OBJECT
public:
    struct Tab {
        QString key;     // the status passed to the service; "all" for every status
        QString label;
    };
    static const QList<Tab> &tabs();

    explicit QuotationsScreen(QWidget *parent = nullptr);

    // "45m ago", "3h ago", "2d ago", "13mo ago"; "" for a text that is no instant.
    static QString _timeAgo(const QString &createdAt, const QDateTime &now = QDateTime::currentDateTimeUtc());

    QCoro::Task<void> _confirmDelete(Quotation quotation);
    const QList<Quotation> &quotations() const { return m_quotations; }

private:
    void _onSearchChanged();
    void _selectTab(int index);
    void _redraw() override;
    void _takeRows() override;
    QWidget *_buildCard(const Quotation &quotation);

    // The quotations of the chosen tab and search, followed live.
    LiveQuery<QList<Quotation>> *m_rows;

    QList<Quotation> m_quotations;
    int m_tab = 0;
    double m_totalValue = 0;
    int m_draftCount = 0;
    int m_acceptedCount = 0;

    QLineEdit *m_search;
    QPushButton *m_clear;
    QList<QPushButton *> m_tabButtons;
    QLabel *m_totalLabel;
    QLabel *m_draftLabel;
    QLabel *m_acceptedLabel;
    QVBoxLayout *m_list;
};
