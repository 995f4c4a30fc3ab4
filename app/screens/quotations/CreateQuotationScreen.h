#pragma once

#include "models/BusinessProfile.h"
#include "models/Country.h"
#include "models/Customer.h"
#include "models/Item.h"
#include "models/ItemStockValuation.h"
#include "models/Quotation.h"
#include "models/QuotationLine.h"
#include "QuotationEditorData.h"
#include "screens/salesdocs/SalesDocEditor.h"
#include "services/quotations/QuotationPricing.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The one screen that writes quotations: a new one (no arguments) or a stored one (with its
// lines). A save stores the quotation, writes its PDF and shows it; the screen closes with true
// once that preview closes. Once a new quotation is stored the screen goes on as that
// quotation's editor, so a retry after a later failure (the PDF) never stores a second one.
class CreateQuotationScreen : public SalesDocEditor {
    Q_OBJECT
public:
    enum class NumberCheck { None, Available, Taken };

    CreateQuotationScreen(QWidget *parent = nullptr);
    CreateQuotationScreen(Quotation quotation, QList<QuotationLine> lines, QWidget *parent = nullptr);
    ~CreateQuotationScreen() override;

    // The phone as saved: blanks removed, the dial code in front unless it starts with "+".
    static QString _buildFullPhoneNumber(const QString &typed, const std::optional<Country> &country);

    bool isEditMode() const { return m_quotation.has_value() && m_quotation->id.has_value(); }
    const QList<QuotationDraftLine> &lines() const { return m_lines; }
    QuotationTaxSetup taxSetup() const;
    QuotationTotals totals() const;
    std::optional<QDate> validityDate() const { return m_validity; }
    void setValidityDate(QDate date);
    NumberCheck numberCheck() const { return m_numberCheck; }
    bool isManualNumber() const { return m_manualNumber; }

    void _addItem(const Item &item) override;
    QCoro::Task<void> _editLine(int index);
    QCoro::Task<void> _saveQuotation();
    QCoro::Task<void> _setManualNumber(bool manual);

private:
    void _initialize();
    QCoro::Task<void> _checkNumber();
    void _buildForm();
    void _buildNumberCard(QWidget *body, QVBoxLayout *column);
    // The loaded setup into the screen, and the form filled for the quotation edited.
    void _apply(const QuotationEditorSetup &setup);
    // Shows the stored quotation's PDF; the screen closes with true once the preview does.
    void _showSavedPdf(QuotationPdfResult pdf, QString number);
    void _setSaving(bool saving);
    void _redrawLines();
    void _redrawNumberCard();
    void _pickValidityDate();
    QString _formText() const;

    std::optional<Quotation> m_quotation;
    QList<QuotationLine> m_storedLines;
    // Whether a save from this screen has stored the quotation.
    bool m_stored = false;
    bool m_manualNumber = false;
    NumberCheck m_numberCheck = NumberCheck::None;
    int m_checkGeneration = 0;

    QList<TaxRate> m_rates;
    QHash<qint64, ItemStockValuation> m_valuations;
    bool m_taxEnabled = false;
    QString m_businessState;
    std::optional<BusinessProfile> m_profile;
    std::optional<Country> m_country;
    std::optional<QDate> m_validity;
    QList<QuotationDraftLine> m_lines;

    QLineEdit *m_number = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPlainTextEdit *m_terms = nullptr;
    QFrame *m_numberCard = nullptr;
    QLabel *m_numberBadge = nullptr;
    QPushButton *m_numberMode = nullptr;
    QLabel *m_numberMark = nullptr;
    QLabel *m_numberHint = nullptr;
    QPushButton *m_validityButton = nullptr;
    QVBoxLayout *m_lineCards = nullptr;
    QLabel *m_subtotal = nullptr;
    QLabel *m_tax = nullptr;
    QLabel *m_grandTotal = nullptr;
    QTimer *m_numberTimer;
};
