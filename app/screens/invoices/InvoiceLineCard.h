#pragma once

#include <QFrame>
#include <QString>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QWidget;

// One bill line of the invoice editor: the item's facts, the entered price, the quantity
// controls and the line's figures. It holds no line of its own: the editor addresses it by
// position and tells it what to show; its two fields hand the line each figure as it is typed
// (NumberField::follow) and keep what is being typed.
class InvoiceLineCard : public QFrame {
    Q_OBJECT
public:
    struct View {
        QString name;
        QString sku;
        QString unit;
        double stock = 0;
        std::optional<QString> taxLabel;    // shown only while the tax parts show
        QString hsnCode;
        double price = 0;
        double quantity = 0;
        QString rateText;
        QString lineTaxLabel;
        QString totalText;
    };

    explicit InvoiceLineCard(QWidget *parent = nullptr);

    void present(const View &view);

    // The texts the two fields take: quantities without needless decimals, prices with two.
    static QString formatQuantity(double value);
    static QString formatPrice(double value);

    // Below this width the price label stands over its field and the figures under the controls.
    static constexpr int narrowWidth = 360;

signals:
    void quantityTyped(double quantity);
    void priceTyped(double price);
    void increase();
    void decrease();
    void remove();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _arrange();

    View m_view;
    QLabel *m_name, *m_sku, *m_unit, *m_stock, *m_tax, *m_hsn;
    QLabel *m_rate, *m_qtyFigure, *m_taxFigure, *m_total, *m_unitChip;
    QLineEdit *m_price, *m_quantity;
    QBoxLayout *m_priceRow, *m_controlsRow;
};
