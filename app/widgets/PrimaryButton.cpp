/*
 * Draws a button by hand and derives its state from two members, m_action and m_loading. Setters
 * that change either one end in _refresh(), which alone sets the enabled state, shows or hides the
 * ring and asks for a repaint. The label lives in the button's text in escaped form, so drawing
 * and measuring go through label().
 */
#include "PrimaryButton.h"

#include "CircularProgressIndicator.h"
#include "Text.h"
#include "theme/AppColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

PrimaryButton::PrimaryButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setLabel(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(m_height);
    // Must exist before _refresh() runs at the end of the constructor, which shows or hides it.
    m_ring = new CircularProgressIndicator(this, 2);
    m_ring->setObjectName(QStringLiteral("primaryButtonProgress"));
    m_ring->setColor(AppColors::onBrand);
    m_ring->setDiameter(24);
    m_ring->hide();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action && !m_loading)
            m_action();
    });
    _refresh();
}

void PrimaryButton::setOnPressed(std::function<void()> action)
{
    m_action = std::move(action);
    _refresh();
}

void PrimaryButton::setLoading(bool loading)
{
    m_loading = loading;
    _refresh();
}

void PrimaryButton::setLabel(const QString &label)
{
    setText(Text::literal(label));
}

QString PrimaryButton::label() const
{
    // Undoes the escaping of setLabel(): "A && B" in the button's text reads "A & B". The copy is
    // needed because replace() changes the string in place.
    return QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void PrimaryButton::setIconText(const QString &glyph)
{
    m_iconText = glyph;
    update();
}

void PrimaryButton::setButtonHeight(int height)
{
    m_height = height;
    setFixedHeight(height);
}

QSize PrimaryButton::sizeHint() const
{
    // A label 150 wide asks for 198, while one 100 wide would need 148 and gets the minimum of
    // 160.
    return {qMax(160, fontMetrics().horizontalAdvance(label()) + 48), m_height};
}

void PrimaryButton::_refresh()
{
    setEnabled(m_action && !m_loading);
    m_ring->setVisible(m_loading);
    update();
}

void PrimaryButton::resizeEvent(QResizeEvent *)
{
    // The ring is in no layout, so it is centred again at each new size.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves room for the shadow, drawn 2 lower: at height 50 the fill ends at 47 and the shadow
    // at 49.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);
    QPainterPath shape;
    shape.addRoundedRect(box, 14, 14);
    // Loading disables the button too, yet it keeps the brand fill; the grey look is for one
    // disabled while not loading.
    const bool live = isEnabled() || m_loading;
    if (live) {
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, 2), 14, 14);
        painter.fillPath(shadow, AppColors::brandShadow);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, AppColors::brand);
        fill.setColorAt(1, AppColors::brandLight);
        painter.fillPath(shape, fill);
    } else {
        painter.fillPath(shape, AppColors::chip);
    }
    if (m_loading)
        return;
    QFont font = this->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(live ? AppColors::onBrand : AppColors::mutedText);
    const QFontMetrics metrics(font);
    const int labelWidth = metrics.horizontalAdvance(label());
    int iconWidth = 0;
    QFont iconFont = font;
    iconFont.setPixelSize(18);
    if (!m_iconText.isEmpty())
        iconWidth = QFontMetrics(iconFont).horizontalAdvance(m_iconText) + 8;
    // Icon and label are centred as one block. At width 300, a label of 100 and an icon of 18 + 8
    // start at 87, with the label at 113.
    int x = int((width() - labelWidth - iconWidth) / 2);
    if (!m_iconText.isEmpty()) {
        painter.setFont(iconFont);
        painter.drawText(QRect(x, 0, iconWidth, int(box.height())), Qt::AlignVCenter | Qt::AlignLeft, m_iconText);
        painter.setFont(font);
        x += iconWidth;
    }
    painter.drawText(QRect(x, 0, labelWidth + 2, int(box.height())), Qt::AlignVCenter | Qt::AlignLeft, label());
}
