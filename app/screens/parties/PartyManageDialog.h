#pragma once

#include <QCoroTask>
#include <QDialog>

// "Manage Customer" / "Manage Supplier": archive or delete a party, or leave it be.
class PartyManageDialog : public QDialog {
    Q_OBJECT
public:
    enum Choice { Cancel = 0, Archive = 1, Delete = 2 };

    PartyManageDialog(const QString &kind, const QString &partyName, QWidget *parent);

    // Opens the dialog over `parent` and answers the choice; closing it any other way is Cancel.
    static QCoro::Task<Choice> ask(QWidget *parent, QString kind, QString partyName);
};
