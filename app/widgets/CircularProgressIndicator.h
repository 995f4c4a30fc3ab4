#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// An indeterminate circular progress indicator: a turning arc in the brand colour.
class CircularProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgressIndicator(QWidget *parent = nullptr, qreal strokeWidth = 4);

    QSize sizeHint() const override { return {36, 36}; }
    qreal strokeWidth() const { return m_strokeWidth; }
    // White on brand-coloured buttons; the brand colour elsewhere.
    void setColor(const QColor &color) { m_color = color; update(); }
    void setDiameter(int size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    qreal m_strokeWidth;
    QColor m_color;
};
