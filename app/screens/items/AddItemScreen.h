#pragma once

#include "models/Item.h"
#include "models/TaxRate.h"

#include <QCoroTask>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>

class EditorFrame;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SuggestionList;
class QTimer;
class QVBoxLayout;

// The form that creates a catalogue item (no item) or edits one. Closes (Navigator result)
// with true when it wrote anything, else false.
class AddItemScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddItemScreen(std::optional<Item> item = std::nullopt, QWidget *parent = nullptr);

    static inline const QStringList units = {"Piece", "Kg",   "Gram",  "Dozen", "Packet", "Box", "Set",
                                             "Pair",  "Litre", "Ml",   "Meter", "Feet",   "Ton"};

    bool isEditMode() const { return m_item.has_value() && m_item->id.has_value(); }
    const std::optional<Item> &editedItem() const { return m_item; }
    bool changed() const { return m_changed; }

    // The first five categories that start with the query, then those that contain it.
    static QStringList suggestionsFor(const QStringList &categories, const QString &text);

    // The template id and price type a save stores.
    static std::pair<std::optional<qint64>, QString> _taxChoice(bool loaded, bool enabled,
                                                                const std::optional<TaxRate> &chosen,
                                                                const QString &pricingMode,
                                                                const std::optional<Item> &edited);

    QCoro::Task<void> _saveItem();
    QCoro::Task<void> _pickImage();
    QCoro::Task<void> _openAdjustStockDialog();
    // True until the category and tax loads started on opening have both ended.
    bool isLoading() const { return m_pendingLoads > 0; }
    bool taxSectionLoaded() const { return m_taxLoaded; }

    void setPickedImageForTesting(const QString &path) { _setPickedImage(path); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a save writes: the item and the stock it starts with (or keeps).
    struct ItemToWrite {
        Item item;
        double stock = 0;
    };
    std::optional<ItemToWrite> _itemFromForm();
    QCoro::Task<void> _loadCategories();
    QCoro::Task<void> _loadStoredImage();
    QCoro::Task<void> _loadTaxSystemAndRates();
    void _buildDetailsSection();
    void _buildImageSection();
    void _buildPricingSection();
    void _buildStockSection();
    void _fillFromItem();
    void _refreshCategorySuggestions();
    void _refreshTaxSection();
    void _refreshImage();
    void _refreshMode();
    void _setPickedImage(const QString &path);
    void _removeImage();
    // The back arrow: asks before typed work is dropped, then pops with whether anything was saved.
    void _close();
    QString _formText() const;
    void _loadFinished();
    // After a save: the form is clean and closes with true.
    void _finishSave();

    std::optional<Item> m_item;
    EditorFrame *m_frame;
    QStringList m_categories;
    bool m_taxEnabled = false;
    bool m_taxLoaded = false;
    bool m_taxTouched = false;
    int m_pendingLoads = 2;
    QList<TaxRate> m_taxRates;
    std::optional<TaxRate> m_chosenRate;
    QString m_pricingMode = QStringLiteral("inclusive");
    std::optional<QString> m_pickedImage;
    std::optional<QString> m_storedImageUrl;
    QPixmap m_storedPixmap;
    QPixmap m_pickedPixmap; // m_pickedImage read once, not on every resize
    QString m_pickedPixmapPath;
    bool m_imageRemoved = false;
    double m_currentStock = 0;
    bool m_changed = false;

    QLabel *m_heading;
    QLabel *m_subheading;
    QLineEdit *m_name;
    QLineEdit *m_sku;
    QLineEdit *m_barcode;
    QLineEdit *m_category;
    SuggestionList *m_suggestions;
    QTimer *m_hideSuggestions;
    QLineEdit *m_hsn;
    QLabel *m_imagePreview;
    QPushButton *m_removeImage;
    QComboBox *m_unit;
    QWidget *m_taxFields;
    QComboBox *m_taxTemplate;
    QComboBox *m_pricing;
    QLabel *m_sellLabel;
    QLineEdit *m_purchasePrice;
    QLineEdit *m_sellPrice;
    QFrame *m_taxCard;
    QWidget *m_openingBox = nullptr;
    QLineEdit *m_openingStock;
    QLineEdit *m_lowStock;
    QWidget *m_editStockPart;
    QLabel *m_currentStockText;
    QPlainTextEdit *m_notes;
};
