#pragma once

#include <QWidget>

// How sure a match is, as three small dots in a column: the first ones in the accent colour,
// the rest faint.
class ConfidenceDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int dotCount = 3;

    explicit ConfidenceDots(double score, QWidget *parent = nullptr);

    // 3 dots for a score of at least 0.86, 2 for at least 0.70, else 1.
    static int filledFor(double score);
    int filled() const { return m_filled; }

    QSize sizeHint() const override { return {6, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_filled;
};
