/*
 * Draws a round button with a halo and expanding rings, and turns mouse and key input into a
 * signal. A tap does not change the listening state here; that happens only through setListening.
 * Animation ticks merely request a repaint, and painting then reads the animations' current
 * values. Painting and hit testing share scale(), so the area that answers a tap follows the size
 * drawn.
 */
#include "VoiceOrb.h"

#include "VoiceIcons.h"
#include "theme/AppColors.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace {

// Clamping keeps the alpha within the 0 to 1 that setAlphaF accepts.
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(qBound(0.0, opacity, 1.0)));
    return colour;
}

} // namespace

VoiceOrb::VoiceOrb(QVariantAnimation *pulse, QVariantAnimation *ripple, QWidget *parent)
    : QWidget(parent), m_pulse(pulse), m_ripple(ripple)
{
    setObjectName(QStringLiteral("voiceOrb"));
    setFixedSize(areaSize, areaSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Start listening"));
    // The pulse repaints in both states, because the idle button breathes too, only less.
    if (m_pulse)
        connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The rings show only while listening; otherwise the ripple changes nothing on screen.
    if (m_ripple)
        connect(m_ripple, &QVariantAnimation::valueChanged, this, [this] {
            if (m_listening)
                update();
        });
}

QVariantAnimation *VoiceOrb::makePulse(QObject *owner)
{
    auto *pulse = new QVariantAnimation(owner);
    pulse->setDuration(pulseMs);
    pulse->setStartValue(0.0);
    // The peak at half time, 750 ms, brings the value back to 0 at the end, so the endless loop
    // restarts without a jump.
    pulse->setKeyValueAt(0.5, 1.0);
    pulse->setEndValue(0.0);
    pulse->setLoopCount(-1);
    return pulse;
}

QVariantAnimation *VoiceOrb::makeRipple(QObject *owner)
{
    auto *ripple = new QVariantAnimation(owner);
    ripple->setDuration(rippleMs);
    ripple->setStartValue(0.0);
    ripple->setEndValue(1.0);
    ripple->setLoopCount(-1);
    return ripple;
}

void VoiceOrb::setListening(bool listening)
{
    if (listening == m_listening)
        return;
    m_listening = listening;
    setAccessibleName(listening ? QStringLiteral("Stop listening") : QStringLiteral("Start listening"));
    update();
}

// The level is stored even while idle, so it already counts when listening starts, but it needs a
// repaint only when it affects the size.
void VoiceOrb::setSoundLevel(double level)
{
    if (level == m_soundLevel)
        return;
    m_soundLevel = level;
    if (m_listening)
        update();
}

double VoiceOrb::scale(bool listening, double pulse, double soundLevel)
{
    if (!listening)
        return 1 + 0.012 * pulse;
    // NaN compares false with everything, so it is caught before the clamp and treated as the
    // quietest level. At pulse 1 and level 10 the result is 1 + 0.04 + 0.08 = 1.12, about 83
    // across; level −2 adds nothing to the pulse.
    const double level = std::isnan(soundLevel) ? -2.0 : qBound(-2.0, soundLevel, 10.0);
    return 1 + 0.04 * pulse + 0.08 * (level + 2) / 12;
}

// With ripple 0.5 and offset 0.66 the sum 1.16 wraps to phase 0.16, which eases to about 0.41: a
// ring about 91 across at opacity 0.17. fmod keeps the sign of its input, hence the correction for
// negative sums.
VoiceOrb::Ring VoiceOrb::ring(double rippleValue, double offset)
{
    double phase = std::fmod(rippleValue + offset, 1.0);
    if (phase < 0)
        phase += 1.0;
    static const QEasingCurve easeOut(QEasingCurve::OutCubic);
    const double t = easeOut.valueForProgress(phase);
    return {68 + 56 * t, 0.28 * (1 - t)};
}

VoiceOrb::Arc VoiceOrb::highlight(const QSizeF &button, double pulse)
{
    // The arc lies 4 inside the rim: for a button of 74 the radius is 33 and the rectangle starts
    // at (4, 4). Coordinates count from the button's top left corner, so the caller must shift
    // them.
    const double radius = qMin(button.width(), button.height()) / 2 - 4;
    const QPointF centre(button.width() / 2, button.height() / 2);
    // From 153° above the left (−153° clockwise) sweeping 81° clockwise towards the top.
    return {QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 153, -81, 0.18 + 0.12 * pulse};
}

double VoiceOrb::_pulse() const
{
    // Without an animation, or after it has been destroyed, the value rests at 0.
    return m_pulse ? m_pulse->currentValue().toDouble() : 0.0;
}

double VoiceOrb::_ripple() const
{
    return m_ripple ? m_ripple->currentValue().toDouble() : 0.0;
}

bool VoiceOrb::_onButton(const QPointF &point) const
{
    const double radius = buttonSize / 2.0 * scale(m_listening, _pulse(), m_soundLevel);
    const QPointF offset = point - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void VoiceOrb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();

    if (m_listening) {
        painter.setBrush(Qt::NoBrush);
        // The rings are drawn before the painter is scaled, so they ignore the button's breathing,
        // and before the button, which covers them while they are still narrower than it.
        for (double offset : ringOffsets) {
            const Ring r = ring(_ripple(), offset);
            painter.setPen(QPen(withOpacity(AppColors::brand, r.opacity), 2));
            painter.drawEllipse(centre, r.diameter / 2, r.diameter / 2);
        }
    }

    painter.translate(centre);
    const double factor = scale(m_listening, _pulse(), m_soundLevel);
    painter.scale(factor, factor);
    _paintButton(painter);
}

// Expects the painter's origin at the button's centre, already scaled. While listening the halo
// reaches 37 + 20 = 57, and at the largest scale 57 × 1.12 = 63.84, just inside the 64 from centre
// to edge; a wider glow or stronger scale would be clipped.
void VoiceOrb::_paintButton(QPainter &painter) const
{
    const double radius = buttonSize / 2.0;
    // The glow: wide and in the accent colour while listening, a soft shadow otherwise.
    const double glow = m_listening ? 20 : 10;
    QRadialGradient halo(QPointF(0, m_listening ? 0 : 3), radius + glow);
    // The fade starts at the button's rim, 37 / 57 or about 0.65 of the way out while listening.
    halo.setColorAt(radius / (radius + glow), withOpacity(m_listening ? AppColors::brand : AppColors::mutedText,
                                                          m_listening ? 0.38 : 0.28));
    halo.setColorAt(1, withOpacity(m_listening ? AppColors::brand : AppColors::mutedText, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(QPointF(0, m_listening ? 0 : 3), radius + glow, radius + glow);

    const QRectF button(-radius, -radius, buttonSize, buttonSize);
    QLinearGradient fill(button.topLeft(), button.bottomRight());
    fill.setColorAt(0, m_listening ? AppColors::brand : AppColors::brandLight);
    fill.setColorAt(1, m_listening ? AppColors::brandLight : AppColors::mutedText);
    painter.setBrush(fill);
    painter.drawEllipse(button);

    VoiceIcons::paint(painter, m_listening ? VoiceIcons::Shape::Stop : VoiceIcons::Shape::Microphone,
                      QRectF(-15, -15, 30, 30), Qt::white);

    if (m_listening) {
        const Arc arc = highlight(button.size(), _pulse());
        painter.setPen(QPen(withOpacity(Qt::white, arc.opacity), 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, so 153 becomes 2448 and −81 becomes −1296.
        painter.drawArc(arc.rect.translated(button.topLeft()), qRound(arc.startDegrees * 16), qRound(arc.sweepDegrees * 16));
    }
}

void VoiceOrb::mousePressEvent(QMouseEvent *event)
{
    // A press outside the circle is left unaccepted, so it passes on to the parent widget.
    m_pressed = event->button() == Qt::LeftButton && _onButton(event->position());
    event->setAccepted(m_pressed);
}

void VoiceOrb::mouseReleaseEvent(QMouseEvent *event)
{
    // Both press and release must land on the circle, measured at its size at that moment; sliding
    // off before release cancels the tap.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && _onButton(event->position());
    m_pressed = false;
    if (tap)
        emit tapped();
}

void VoiceOrb::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}
