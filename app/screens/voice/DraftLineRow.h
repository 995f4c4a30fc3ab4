#pragma once

#include <QWidget>

// One line of the voice draft's summary: the item's name, a detail ("Qty 2 kg") and a remove
// button ("removeDraftLine").
class DraftLineRow : public QWidget {
    Q_OBJECT
public:
    DraftLineRow(const QString &name, const QString &detail, QWidget *parent = nullptr);

signals:
    void removeRequested();
};
