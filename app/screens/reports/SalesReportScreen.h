#pragma once

#include <QWidget>

// The sales report: revenue for a chosen period, a daily chart, and the report as a PDF.
class SalesReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit SalesReportScreen(QWidget *parent = nullptr);
};
