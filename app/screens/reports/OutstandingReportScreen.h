#pragma once

#include "models/OutstandingReport.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

template <typename Rows>
class LiveQuery;
class QVBoxLayout;

// What the business is owed and owes: the totals over every open sales invoice and purchase
// bill, then the 50 newest of each. When the totals cannot be read the screen says so rather
// than adding up only the listed rows; a failed load shows its failure with "Retry". The title
// bar and its way back stay throughout.
class OutstandingReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit OutstandingReportScreen(QWidget *parent = nullptr);

    bool isLoading() const;
    std::optional<OutstandingReport> report() const;
    std::optional<QString> failure() const;

    // Reads the report again; only the newest load's answer is shown.
    QCoro::Task<void> reload();

    // The India date of a stored instant, "5/3/2026"; a text that is no instant as it is.
    static QString dateText(const QString &createdAt);

private:
    void _redraw();
    QWidget *_totals(QWidget *parent) const;

    QVBoxLayout *m_body;
    // The report; the newest load started wins.
    LiveQuery<OutstandingReport> *m_report;
};
