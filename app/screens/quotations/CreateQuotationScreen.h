#pragma once

#include "QuotationEditorData.h"
#include "models/Country.h"
#include "models/Quotation.h"
#include "models/QuotationLine.h"
#include "screens/salesdocs/SalesDocEditor.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class QuotationNumberCard;

// The one screen that writes quotations: a new one (no arguments) or a stored one (with its
// lines), on the sales-document editor with a number card, a validity date, taxed lines edited
// in a sheet, notes and terms. A save stores the quotation, writes its PDF and shows it; the
// screen closes with true once that preview closes. Once a new quotation is stored the screen
// goes on as that quotation's editor, so a retry after a later failure (the PDF) never stores a
// second one.
class CreateQuotationScreen : public SalesDocEditor {
    Q_OBJECT
public:
    CreateQuotationScreen(QWidget *parent = nullptr);
    CreateQuotationScreen(Quotation quotation, QList<QuotationLine> lines, QWidget *parent = nullptr);
    ~CreateQuotationScreen() override;

    // The phone as saved: blanks removed, the dial code in front unless it starts with "+".
    static QString _buildFullPhoneNumber(const QString &typed, const std::optional<Country> &country);

    const QList<QuotationDraftLine> &lines() const { return draftLines(); }
    QCoro::Task<void> _setManualNumber(bool manual);

protected:
    void _addHead(QWidget *body, QVBoxLayout *column) override;
    void _fill(const SalesDocEditorSetup &setup) override;
    QStringList _sums() const override;
    QStringList _formExtras() const override;
    QCoro::Task<void> _save() override;

private:
    // Shows the stored quotation's PDF; the screen closes with true once the preview does.
    void _showSavedPdf(QuotationPdfResult pdf, QString number);

    std::optional<Quotation> m_quotation;
    QList<QuotationLine> m_storedLines;
    // Whether a save from this screen has stored the quotation.
    bool m_stored = false;
    QuotationNumberCard *m_numberCard = nullptr;
};
