#pragma once

#include "widgets/Pressable.h"

#include <QWidget>

// The desktop frame's title bar: where the user is, "New Invoice" for owners, the active
// business and the signed-in user.
class DesktopTitlebar : public QWidget {
    Q_OBJECT
public:
    DesktopTitlebar(const QString &title, const QString &businessName, QWidget *parent = nullptr);
};

// The title bar's brown "New Invoice" button: opens the invoice editor on top of the workspace.
class NewInvoiceButton : public QWidget, public Pressable {
    Q_OBJECT
public:
    void press() override;
    explicit NewInvoiceButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QSize sizeHint() const override { return {132, 36}; }
};
