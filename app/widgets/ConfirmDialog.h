#pragma once

#include <QCoroTask>
#include <QDialog>

// A confirmation dialog that is awaited instead of blocking: true for the confirm button, false
// for the cancel button ("Cancel" unless named) or dismissing it. The confirm button is red.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(QWidget *parent, const QString &title, const QString &text, const QString &confirmLabel,
                  const QString &cancelLabel = QStringLiteral("Cancel"));

    static QCoro::Task<bool> ask(QWidget *parent, QString title, QString text, QString confirmLabel,
                                 QString cancelLabel = QStringLiteral("Cancel"));
};
