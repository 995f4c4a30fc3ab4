#pragma once

#include "models/Item.h"
#include "models/PurchaseBill.h"
#include "models/Supplier.h"
#include "services/core/SaveAttempt.h"
#include "services/purchases/PurchaseBillDraft.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>
#include <utility>

class EditorFrame;
class DocumentLineCard;
template <typename Record>
class SuggestionSearch;
class SuggestionList;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class ToggleSwitch;

// The page on which a purchase bill is written or changed: bill type, supplier (searched in the
// directory or typed), payment mode, credit choice, notes and lines (searched in the catalogue
// or scanned), with live line amounts and totals. Saves through PurchaseBillService and closes
// with true.
//
// Editing a stored GST bill keeps it a GST bill with its lines' stored tax, whatever the tax
// switch says now; while the tax settings could not be read, an edit is not saved at all, so an
// edit never drops a bill's tax and credit unasked.
class PurchaseBillScreen : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseBillScreen(std::optional<qint64> billId = std::nullopt, QWidget *parent = nullptr);

    static constexpr int searchPauseMs = 300;

    bool isEditing() const { return m_billId.has_value(); }
    bool isLoading() const;
    bool isSaving() const;
    // The failure of the opening load, while the failure page shows it.
    std::optional<QString> loadError() const;
    bool taxSettingsFailed() const { return m_taxLoadFailed; }
    bool billTypeChosen() const { return m_typeChosen; }
    const PurchaseBillDraft &draft() const { return m_draft; }
    const std::optional<Supplier> &linkedSupplier() const { return m_linked; }
    QString paymentMode() const { return m_paymentMode; }
    const QList<Supplier> &supplierSuggestions() const;
    const QList<Item> &itemSuggestions() const;

    void _chooseBillType(bool gst);
    void _selectSupplier(const Supplier &supplier);
    void _addItemToBill(const Item &item);
    QCoro::Task<void> _scanAndAddItem();
    // The item whose barcode is `code` added, or the user told there is none.
    QCoro::Task<void> _addScanned(QString code);
    QCoro::Task<void> _savePurchaseBill();

    static QString _paymentModeDescription(const QString &mode);
    // The quantity and price texts of the line fields.
    static QString _formatQty(double quantity);
    static QString _formatPrice(double price);

private:
    struct Opening;

    void _load();
    void _fill(const Opening &opening);
    void _onSupplierSearchChanged();
    void _onSearchChanged();
    void _makeSearches();
    // The first check a save fails, as the message bar says it; empty when the bill may be saved.
    QString _saveRefusal() const;
    PurchaseBill _header() const;

    void _buildForm();
    void _buildTypeSection();
    void _buildDetailsSection(QVBoxLayout *form);
    void _buildSupplierFields(QVBoxLayout *details);
    void _buildPaymentFields(QVBoxLayout *details);
    void _buildItemSections(QVBoxLayout *form);
    void _refreshAll();
    void _refreshTypeSection();
    void _refreshForm();
    void _rebuildLines();
    void _connectLine(DocumentLineCard *card, int i);
    // Line `index`'s card shows the line as the draft holds it.
    void _syncLine(int index);
    void _refreshSummary();
    QString _itcLine() const;
    QString _formText() const;

    std::optional<qint64> m_billId;
    PurchaseBillDraft m_draft;
    EditorFrame *m_frame = nullptr;
    bool m_typeChosen = false;
    bool m_taxSwitch = false;
    bool m_taxLoadFailed = false;
    QString m_paymentMode = QStringLiteral("cash");
    QList<Item> m_items;
    QList<Supplier> m_suppliers;
    std::optional<Supplier> m_linked;
    std::optional<PurchaseBill> m_stored;
    SaveAttempt m_attempt;
    bool m_suppressSupplierSearch = false;
    SuggestionSearch<Supplier> *m_supplierSearch = nullptr;
    SuggestionSearch<Item> *m_itemSearcher = nullptr;

    QWidget *m_typeSection = nullptr;
    QLabel *m_chooseHint = nullptr;
    QWidget *m_form = nullptr;
    QLineEdit *m_billNumber = nullptr;
    QLineEdit *m_supplierName = nullptr;
    SuggestionList *m_supplierList = nullptr;
    QLabel *m_linkedText = nullptr;
    QLineEdit *m_supplierPhone = nullptr;
    QPlainTextEdit *m_supplierAddress = nullptr;
    QLabel *m_stateLabel = nullptr;
    QComboBox *m_state = nullptr;
    QWidget *m_taxIdSection = nullptr;
    QLineEdit *m_taxId = nullptr;
    QComboBox *m_mode = nullptr;
    QLabel *m_modeLine = nullptr;
    QWidget *m_itcSection = nullptr;
    ToggleSwitch *m_itcSwitch = nullptr;
    QLabel *m_itcText = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLineEdit *m_itemSearch = nullptr;
    SuggestionList *m_itemList = nullptr;
    QVBoxLayout *m_lines = nullptr;
    QVBoxLayout *m_summary = nullptr;
    QList<DocumentLineCard *> m_lineCards;
};
