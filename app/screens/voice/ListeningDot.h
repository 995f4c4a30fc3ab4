#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// The dot before "Listening…": 8 across in the accent colour, breathing with the sheet's pulse.
class ListeningDot : public QWidget {
    Q_OBJECT
public:
    static constexpr double diameter = 8;

    explicit ListeningDot(QVariantAnimation *pulse, QWidget *parent = nullptr);

    // 0.85 + 0.4 p for the pulse value p.
    static double scaleFor(double pulse) { return 0.85 + 0.4 * pulse; }

    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QVariantAnimation> m_pulse;
};
