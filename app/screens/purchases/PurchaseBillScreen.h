#pragma once

#include "models/Item.h"
#include "models/PurchaseBill.h"
#include "models/Supplier.h"
#include "services/purchases/PurchaseBillDraft.h"

#include <QCoroTask>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <optional>

class PrimaryButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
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
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool taxSettingsFailed() const { return m_taxLoadFailed; }
    bool billTypeChosen() const { return m_typeChosen; }
    const PurchaseBillDraft &draft() const { return m_draft; }
    const std::optional<Supplier> &linkedSupplier() const { return m_linked; }
    QString paymentMode() const { return m_paymentMode; }
    const QList<Supplier> &supplierSuggestions() const { return m_supplierSuggestions; }
    const QList<Item> &itemSuggestions() const { return m_itemSuggestions; }

    QCoro::Task<void> _initializeScreen();
    void _chooseBillType(bool gst);
    void _selectSupplier(const Supplier &supplier);
    void _addItemToBill(const Item &item);
    QCoro::Task<void> _scanAndAddItem();
    QCoro::Task<void> _savePurchaseBill();

    static QString _paymentModeLabel(const QString &mode);
    static QString _paymentModeDescription(const QString &mode);
    // The quantity and price texts of the line fields.
    static QString _formatQty(double quantity);
    static QString _formatPrice(double price);

private:
    QCoro::Task<void> _loadItems();
    QCoro::Task<void> _loadSuppliers();
    QCoro::Task<void> _loadTaxRates();
    QCoro::Task<void> _loadExistingPurchaseBillForEdit();
    QCoro::Task<void> _runSupplierSearch(QString query);
    QCoro::Task<void> _runItemSearch(QString query);
    void _onSupplierSearchChanged();
    void _onSearchChanged();
    void _showSupplierSuggestions(QList<Supplier> suppliers);
    void _showItemSuggestions(QList<Item> items);

    void _redraw();
    QWidget *_buildForm(QWidget *parent);
    void _refreshTypeSection();
    void _refreshForm();
    void _rebuildLines();
    void _syncLine(int index);
    void _refreshSummary();
    QString _itcLine() const;
    QString _formText() const;

    std::optional<qint64> m_billId;
    PurchaseBillDraft m_draft;
    bool m_loading = true;
    bool m_saving = false;
    bool m_typeChosen = false;
    bool m_taxSwitch = false;
    bool m_taxLoadFailed = false;
    QString m_paymentMode = QStringLiteral("cash");
    std::optional<QString> m_loadError;
    QList<Item> m_items;
    QList<Supplier> m_suppliers;
    QList<Supplier> m_supplierSuggestions;
    QList<Item> m_itemSuggestions;
    std::optional<Supplier> m_linked;
    std::optional<PurchaseBill> m_stored;
    bool m_suppressSupplierSearch = false;
    QTimer m_supplierTimer;
    QTimer m_itemTimer;

    QVBoxLayout *m_body = nullptr;
    QWidget *m_typeSection = nullptr;
    QLabel *m_chooseHint = nullptr;
    QWidget *m_form = nullptr;
    QLineEdit *m_billNumber = nullptr;
    QLineEdit *m_supplierName = nullptr;
    QListWidget *m_supplierList = nullptr;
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
    QListWidget *m_itemList = nullptr;
    QVBoxLayout *m_lines = nullptr;
    QVBoxLayout *m_summary = nullptr;
    PrimaryButton *m_saveButton = nullptr;

    struct LineView {
        QLineEdit *quantity = nullptr;
        QLineEdit *price = nullptr;
        QLabel *total = nullptr;
    };
    QList<LineView> m_lineViews;
};
