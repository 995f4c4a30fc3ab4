#pragma once

#include "models/Quotation.h"
#include "models/QuotationLine.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/salesdocs/SalesDocDetailScreen.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

// One quotation with its lines and totals, and its workflow: the status changes, editing a
// draft, deleting, duplicating, its PDF previewed or shared, and converting into an invoice. The
// actions follow the stored status; "expired" is only shown.
class QuotationDetailScreen : public SalesDocDetailScreen {
    Q_OBJECT
public:
    struct Actions {
        QStringList buttons;     // above "Convert to Invoice"
        bool convert = false;    // the bottom bar is shown only with it
        QStringList menu;
    };
    static Actions actionsFor(const QString &storedStatus);
    // "dd/MM/yyyy  HH:mm" in India time; the text itself when it is no instant.
    static QString _formatDateTime(const QString &text);
    // "dd/MM/yyyy"; "" for a blank text; the text itself when it is no date.
    static QString _formatDate(const QString &text);

    // How a written PDF is shared: the file and the quotation number to go with it; answers a
    // note for the message bar ("" for none) and throws unless the platform reports the share as
    // done. Tests replace it.
    using ShareStep = std::function<QCoro::Task<QString>(QString filePath, QString text)>;
    static ShareStep &shareStep();
    static ShareStep defaultShareStep();

    // The invoice editor's arguments for converting this quotation (its id goes along, so the
    // invoice and the conversion are stored together).
    static CreateInvoiceArgs invoiceArgsFor(const Quotation &quotation, const QList<QuotationLine> &lines);

    explicit QuotationDetailScreen(qint64 quotationId, QWidget *parent = nullptr);

    QCoro::Task<void> _loadData() override;
    QCoro::Task<void> _updateStatus(QString status);
    QCoro::Task<void> _openEdit();
    QCoro::Task<void> _deleteDraft();
    QCoro::Task<void> _duplicate();
    QCoro::Task<void> _convertToInvoice();
    QCoro::Task<void> _previewPdf();
    QCoro::Task<void> _sharePdf();

private:
    bool _hasDocument() const override { return m_quotation.has_value(); }
    void _buildPage() override;
    QWidget *_buildBody(QWidget *parent);
    void _addStatusHeader(QWidget *body, QVBoxLayout *column);
    void _addInfoSections(QWidget *body, QVBoxLayout *column);
    void _addItemsSection(QWidget *body, QVBoxLayout *column);
    void _addTotalsAndNotes(QWidget *body, QVBoxLayout *column);
    QWidget *_buildTitleBar(QWidget *parent);
    QWidget *_buildBottomBar(QWidget *parent);

    std::optional<Quotation> m_quotation;
    QList<QuotationLine> m_lines;
    std::optional<QString> m_convertedNumber;
};
