#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track with a round thumb, brand-coloured while on. Checkable;
// a click (or Space) flips it and emits toggled().
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {46, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
