#pragma once

#include "widgets/Pressable.h"

#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

// The microphone button of the voice capture sheet, in a square of 128: a circle 74 across
// that breathes with the pulse, grows with the sound level while listening, and sends out
// three rings on the ripple. A tap on the circle (not on the rings) asks to start or stop
// listening. The two animations belong to the sheet, which starts and stops them.
class VoiceOrb : public QWidget, public Pressable {
    Q_OBJECT
public:
    void press() override { emit tapped(); }
    static constexpr int areaSize = 128;
    static constexpr int buttonSize = 74;
    static constexpr int pulseMs = 1500;
    static constexpr int rippleMs = 2200;
    static constexpr double ringOffsets[3] = {0, 0.33, 0.66};

    struct Ring {
        double diameter;
        double opacity;
    };
    // An arc in QPainter's terms: degrees, counterclockwise from three o'clock.
    struct Arc {
        QRectF rect;
        double startDegrees;
        double sweepDegrees;
        double opacity;
    };

    VoiceOrb(QVariantAnimation *pulse, QVariantAnimation *ripple, QWidget *parent = nullptr);

    // The animations as the orb expects them, owned by `owner` and not yet started: the pulse
    // runs 0 → 1 → 0 over 1500 ms, the ripple 0 → 1 over 2200 ms, both for ever.
    static QVariantAnimation *makePulse(QObject *owner);
    static QVariantAnimation *makeRipple(QObject *owner);

    void setListening(bool listening);
    bool isListening() const { return m_listening; }
    void setSoundLevel(double level);
    double soundLevel() const { return m_soundLevel; }

    // How much the button is enlarged: while listening 1 + 0.04 p + 0.08 (s + 2) / 12 with the
    // sound level s kept within −2 … 10, otherwise 1 + 0.012 p.
    static double scale(bool listening, double pulse, double soundLevel);
    // The ring `offset` ahead of the ripple: it widens from 68 to 124 across, easing out, and
    // fades from 0.28 to nothing.
    static Ring ring(double rippleValue, double offset);
    // The light arc over the top left of a listening button of `button` size.
    static Arc highlight(const QSizeF &button, double pulse);

    QSize sizeHint() const override { return {areaSize, areaSize}; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double _pulse() const;
    double _ripple() const;
    bool _onButton(const QPointF &point) const;
    void _paintButton(QPainter &painter) const;

    QPointer<QVariantAnimation> m_pulse;
    QPointer<QVariantAnimation> m_ripple;
    bool m_listening = false;
    double m_soundLevel = 0;
    bool m_pressed = false;
};
