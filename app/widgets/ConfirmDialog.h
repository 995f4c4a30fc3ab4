#pragma once

#include <QCoroTask>
#include <QDialog>

// A confirmation dialog that is awaited instead of blocking: true for the confirm button, false
// for "Cancel" or dismissing it. The confirm button is red.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(QWidget *parent, const QString &title, const QString &text, const QString &confirmLabel);

    static QCoro::Task<bool> ask(QWidget *parent, QString title, QString text, QString confirmLabel);
};
