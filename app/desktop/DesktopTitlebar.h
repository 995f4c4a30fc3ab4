#pragma once

#include <QAbstractButton>

// The desktop frame's title bar: where the user is, "New Invoice" for owners, the active
// business and the signed-in user.
class DesktopTitlebar : public QWidget {
    Q_OBJECT
public:
    DesktopTitlebar(const QString &title, const QString &businessName, QWidget *parent = nullptr);
};

// The title bar's brown "New Invoice" button: opens the invoice editor on top of the workspace.
// A button as any other to the keyboard and to assistive tools.
class NewInvoiceButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit NewInvoiceButton(QWidget *parent = nullptr);
    void press();

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override { return {132, 36}; }
};
