#pragma once

#include "models/Quotation.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
class GuardedAsyncButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The "Quotations" section: search, six status tabs, three counters, the cards, and the button
// to write a new quotation. It follows the table live; only the newest load's answer is shown.
class QuotationsScreen : public QWidget {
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
    // Text and background colours of a status chip.
    static std::pair<QString, QString> _chipColours(const QString &displayStatus);

    QCoro::Task<void> _loadData(bool showLoading = true);
    QCoro::Task<void> _confirmDelete(Quotation quotation);
    const QList<Quotation> &quotations() const { return m_quotations; }

private:
    void _onSearchChanged();
    void _selectTab(int index);
    QCoro::Task<void> _openCreate();
    void _openDetail(Quotation quotation);
    void _redraw();
    QWidget *_buildCard(const Quotation &quotation);

    QList<Quotation> m_quotations;
    int m_tab = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    double m_totalValue = 0;
    int m_draftCount = 0;
    int m_acceptedCount = 0;
    int m_generation = 0;

    QLineEdit *m_search;
    QPushButton *m_clear;
    QList<QPushButton *> m_tabButtons;
    QLabel *m_totalLabel;
    QLabel *m_draftLabel;
    QLabel *m_acceptedLabel;
    QVBoxLayout *m_list;
    GuardedAsyncButton *m_newButton;
    QTimer *m_searchTimer;
    ActionRunner *m_runner;
};
