#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

// The dashboard's quick actions in a bottom sheet: "Quick Actions" and four tiles. A tile closes
// the sheet with its action; the opener does the action once the sheet is gone.
class QuickActionsSheet : public QWidget {
    Q_OBJECT
public:
    enum class Action { None, CreateInvoice, VoiceToInvoice, OpenItems, CustomersSuppliers };

    explicit QuickActionsSheet(QWidget *parent = nullptr);

    // Shows the sheet over the window of `context`; None when it was dismissed.
    static QCoro::Task<Action> open(QWidget *context);
};
