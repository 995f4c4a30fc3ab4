#pragma once

#include <QFrame>
#include <QString>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// One line of a document editor, a sale's or a purchase's: the item's facts, the price, a
// purchase's price type, the quantity controls and the line's figures. It holds no line of its
// own: the editor addresses it by position and tells it what to show; its two fields hand the
// line each figure as it is typed (NumberField::follow) and keep what is being typed.
//
// The two kinds read alike but are drawn each their own way: a sale line names its price
// "Entered Price" and shows rate, quantity, tax rate and total under it; a purchase line names
// it "Purchase Rate", may offer the price type, and shows the total beside the quantity.
class DocumentLineCard : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Sale, Purchase };

    struct View {
        QString name;
        QString sku;
        QString unit;
        double stock = 0;
        std::optional<QString> taxLabel;    // shown only while the tax parts show
        QString hsnCode;                    // a sale line's
        std::optional<QString> pricingMode; // a purchase line's "inclusive" or "exclusive", when offered
        double price = 0;
        double quantity = 0;
        QString rateText;                   // a sale line's figures
        QString lineTaxLabel;
        QString totalText;
    };

    explicit DocumentLineCard(Kind kind, QWidget *parent = nullptr);

    void present(const View &view);

    // The texts the two fields take: quantities without needless decimals, prices with two.
    static QString formatQuantity(double value);
    static QString formatPrice(double value);

    // Below this width the labelled rows stack: label over control, figures under the controls.
    static constexpr int narrowWidth = 360;

signals:
    void quantityTyped(double quantity);
    void priceTyped(double price);
    void pricingChosen(const QString &mode);
    void increase();
    void decrease();
    void remove();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *_fact(const QString &objectName);
    void _buildHead();
    void _buildPriceRow();
    void _buildPricingRow();
    void _buildControlsRow();
    QAbstractButton *_removeButton();
    QAbstractButton *_stepButton(const QString &saleName, const QString &purchaseName, const QString &glyph);
    QBoxLayout *_switchingRow();
    void _arrange();

    Kind m_kind;
    View m_view;
    QLabel *m_name = nullptr, *m_sku = nullptr, *m_unit = nullptr, *m_stock = nullptr, *m_tax = nullptr,
           *m_hsn = nullptr;
    QLabel *m_rate = nullptr, *m_qtyFigure = nullptr, *m_taxFigure = nullptr, *m_total = nullptr,
           *m_unitChip = nullptr;
    QLabel *m_pricingLabel = nullptr;
    QPushButton *m_inclusive = nullptr, *m_exclusive = nullptr;
    QLineEdit *m_price = nullptr, *m_quantity = nullptr;
    QList<QBoxLayout *> m_rows;
};
