#pragma once

#include "models/BusinessProfile.h"
#include "models/TaxRate.h"
#include "services/core/SaveAttempt.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class PrimaryButton;
class ToggleSwitch;

// The "Taxes" section: the business's tax switch (it may go on only once the profile holds
// name, address, state and GST / Tax ID) and its GST / VAT templates; follows the tables
// "tax_rates" and "business_profiles" live.
class TaxesScreen : public QWidget {
    Q_OBJECT
public:
    explicit TaxesScreen(QWidget *parent = nullptr);

    bool isLoading() const;
    bool isTaxOn() const;
    const QList<TaxRate> &templates() const;
    bool canEnableTaxSystem() const;

    QCoro::Task<void> toggleTaxSystem(bool on);
    QCoro::Task<void> showAddTaxDialog();
    QCoro::Task<void> deleteTax(qint64 id);
    void showTaxDetails(const TaxRate &rate);

    // "GST • 18%" / "VAT • 5%".
    static QString subtitleOf(const TaxRate &rate);

private:
    struct Taxes;
    // Reads the profile and the templates again while the page stays; a failure says itself.
    QCoro::Task<void> _refresh();
    void _rebuild();
    QWidget *_statusCard(QWidget *parent);
    QWidget *_templateArea(QWidget *parent);

    LiveQuery<Taxes> *m_taxes = nullptr;
    QVBoxLayout *m_outer = nullptr;
    QWidget *m_body = nullptr;
    ActionRunner *m_runner = nullptr;
    ActionRunner *m_switchRunner = nullptr;
};

// The sheet that adds one GST or VAT template.
class AddTaxSheet : public QDialog {
    Q_OBJECT
public:
    explicit AddTaxSheet(QWidget *parent);

    QString category() const { return m_category; }
    bool isSaving() const;
    // Reads the rate and adds the template. An empty field, or a text that is not a plain decimal from
    // 0 to 100, adds nothing: the sheet says what to enter and keeps the field's focus.
    QCoro::Task<void> add();

private:
    void _refresh();

    QString m_category = QStringLiteral("gst");
    ActionRunner *m_runner = nullptr;
    SaveAttempt m_attempt;
    QComboBox *m_type = nullptr;
    QLabel *m_rateLabel = nullptr;
    QLineEdit *m_rate = nullptr;
    QLabel *m_info = nullptr;
    PrimaryButton *m_add = nullptr;
};
