#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

// The three progress segments over the voice capture sheet: "Customer", "Item" and "Quantity".
// Each is a bar with a marker and a label under it; the bars up to the active segment take the
// accent colour, fading to it over 280 ms.
class VoiceStepIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int segmentCount = 3;
    static constexpr int colourChangeMs = 280;

    // A done segment shows a check mark, the active one a filled dot, a later one a faint dot.
    enum class Marker { Done, Active, Later };

    explicit VoiceStepIndicator(QWidget *parent = nullptr);

    // 0 for the customer, 1 for the item, 2 for the quantity; other values are kept in range.
    void setActiveIndex(int index);
    int activeIndex() const { return m_active; }

    static QString labelAt(int segment);
    static Marker markerFor(int segment, int activeIndex);
    // The colour a segment's bar settles on.
    static QColor barColourFor(int segment, int activeIndex);
    // The colour a segment's bar shows now (between two colours while it changes).
    QColor barColour(int segment) const { return m_barColours[segment]; }

    QSize sizeHint() const override { return {300, 34}; }
    QSize minimumSizeHint() const override { return {180, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_active = 0;
    QColor m_barColours[segmentCount];
    QVariantAnimation m_barFades[segmentCount];
};
