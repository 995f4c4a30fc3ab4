#pragma once

#include "models/InvoiceSources.h"
#include "screens/invoices/InvoiceEditorState.h"
#include "services/core/SaveAttempt.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DateField;
class EditorFrame;
class DocumentLineCard;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class SuggestionList;
template <typename Record>
class SuggestionSearch;

// A saved invoice's PDF as the preview takes it.
struct InvoiceDocument {
    QByteArray bytes;
    QString fileName;
};

// What the invoice editor is opened with: at most one of the groups.
struct CreateInvoiceArgs {
    std::optional<qint64> invoiceId = {};
    std::optional<InvoiceSource::OnlineOrder> onlineOrder = {};
    QList<InvoiceSource::OnlineOrderItem> onlineOrderItems = {};
    std::optional<InvoiceSource::SalesOrder> salesOrder = {};
    QList<InvoiceSource::SalesOrderItem> salesOrderItems = {};
    std::optional<InvoiceSource::Quotation> quotation = {};
    QList<InvoiceSource::QuotationLine> quotationLines = {};
    std::optional<InvoiceSource::VoiceDraft> voiceDraft = {};
};

// The sales invoice editor: blank, for an invoice to edit, or started from a voice capture, a
// quotation, an online order or a sales order (at most one of them). It loads the catalogue,
// the customers, the country and the tax setup side by side, fills itself once, and after a
// save shows the invoice's PDF; it closes with a result for its opener only after that preview.
class CreateInvoiceScreen : public QWidget {
    Q_OBJECT
public:
    using Args = CreateInvoiceArgs;

    // How a saved invoice becomes its PDF (profile, drawing, the written file) and the page that
    // shows it. Tests replace them to make the PDF fail or to see what it was given.
    struct DocumentSteps {
        std::function<QCoro::Task<InvoiceDocument>(Invoice printable, QList<InvoiceLine> lines)> make;
        std::function<QWidget *(const InvoiceDocument &document, const QString &documentNumber)> preview;
    };
    static DocumentSteps &documentSteps();
    static DocumentSteps defaultDocumentSteps();

    explicit CreateInvoiceScreen(Args args = {}, QWidget *parent = nullptr);
    ~CreateInvoiceScreen() override;

    bool isEditMode() const { return m_args.invoiceId.has_value(); }
    bool isLoading() const;
    bool isSaving() const;
    const InvoiceEditorState &state() const { return m_state; }
    // The answer of create_invoice once the invoice was created here.
    std::optional<QJsonObject> createdAnswer() const { return m_saved ? m_saved->createdAnswer : std::nullopt; }

    // The actions behind the controls, for the page and for tests.
    void selectCustomer(const Customer &customer);
    void addItem(const Item &item);
    void setInvoiceType(const std::optional<QString> &type);
    void setPaymentMode(const QString &mode);
    void setCustomerState(const QString &state);
    QCoro::Task<void> generateInvoice();
    QCoro::Task<void> scanAndAddItem();
    // The voice capture sheet; what it dictates is added to this invoice.
    QCoro::Task<void> dictateItems();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    // What a save left behind: the invoice is stored, so a later press only makes and shows its
    // PDF again, and never creates a second invoice.
    struct Saved {
        Invoice printable;
        QList<InvoiceLine> lines;
        QString number;
        std::optional<QJsonObject> createdAnswer;
    };
    struct Opening;
    struct SaveRequest;

    void _load();
    void _fill(const Opening &opening);
    void _buildForm();
    void _buildTypeSection();
    void _buildDetailsSection(QVBoxLayout *form);
    void _buildCustomerSection(QVBoxLayout *form);
    void _buildItemSections(QVBoxLayout *form);
    void _buildPaymentSection(QVBoxLayout *form);
    void _buildSummarySection(QVBoxLayout *form);
    void _refresh();
    void _refreshPayment();
    void _refreshLines();
    void _refreshSummary();
    void _writeFieldsFromState(bool nameStartsSearch);
    void _onCustomerNameChanged(const QString &text);
    void _makeSearches();
    // The item whose barcode is `code` added, or the user told there is none.
    QCoro::Task<void> _addScanned(QString code);
    void _setDueDate(std::optional<QDate> date);
    void _scheduleAutoDueDate();
    SaveRequest _saveRequest() const;
    void _keepSaved(const Saved &saved);
    void _openPreview();
    QVariant _resultForOpener() const;
    QDate _today() const;

    Args m_args;
    InvoiceEditorState m_state;
    EditorFrame *m_frame = nullptr;
    bool m_filled = false;
    // Who writes the customer name: the user, a fill whose name searches as typing does, or a
    // fill that searches nothing.
    enum class NameWriter { user, searchingFill, quietFill };
    NameWriter m_nameWriter = NameWriter::user;
    bool m_autoDueDateScheduled = false;
    QStringList m_unmatchedOrderLines;
    std::optional<Saved> m_saved;
    SaveAttempt m_attempt;
    // The PDF a save made, handed from the save to the preview that follows it.
    std::shared_ptr<InvoiceDocument> m_document = std::make_shared<InvoiceDocument>();

    QWidget *m_typeSection = nullptr;
    QWidget *m_typePrompt = nullptr;
    QWidget *m_typeBanner = nullptr;
    QLabel *m_bannerTitle = nullptr;
    QLabel *m_bannerSubtitle = nullptr;
    QPushButton *m_changeType = nullptr;
    QLabel *m_revealNote = nullptr;
    QWidget *m_form = nullptr;

    QLineEdit *m_invoiceNumber = nullptr;
    QLineEdit *m_customerName = nullptr;
    SuggestionList *m_customerList = nullptr;
    QLabel *m_linkedNote = nullptr;
    QComboBox *m_country = nullptr;
    QLineEdit *m_phone = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QComboBox *m_statePicker = nullptr;
    QWidget *m_gstBox = nullptr;
    QLineEdit *m_gstNumber = nullptr;
    QLineEdit *m_itemSearch = nullptr;
    SuggestionList *m_itemList = nullptr;
    QVBoxLayout *m_linesBox = nullptr;
    QLabel *m_noLines = nullptr;
    QList<DocumentLineCard *> m_lineCards;
    QComboBox *m_paymentMode = nullptr;
    QLabel *m_paymentNote = nullptr;
    QWidget *m_collectionBox = nullptr;
    QLineEdit *m_collected = nullptr;
    QComboBox *m_collectedVia = nullptr;
    QLabel *m_collectedNote = nullptr;
    QWidget *m_dueBox = nullptr;
    DateField *m_dueDate = nullptr;
    QLabel *m_summaryTitle = nullptr;
    QVBoxLayout *m_summaryRows = nullptr;

    SuggestionSearch<Customer> *m_customerSearch = nullptr;
    SuggestionSearch<Item> *m_itemSearcher = nullptr;
};
