/*
 * Collects pointer positions on a pad, paints them as strokes and saves them as a PNG file. The
 * pad owns the one list of points, and the screen reads and clears it there. Mouse and pen events
 * append positions, and an empty entry marks where a stroke ended. The same stroke painting serves
 * the pad and the saved image, so both show the same lines. Saving checks for a drawing, renders
 * it, writes the file and closes the page with the path as its result.
 */
#include "SignatureDrawScreen.h"

#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/Text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabletEvent>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Used for the pen and for the margin around the saved image, so a thicker pen is not cut off at
// the edges.
constexpr qreal penWidth = 3;
}

// The drawing pad: white, rounded, "Sign here" in the corner; takes drags anywhere inside.
class SignaturePad : public QWidget {
public:
    explicit SignaturePad(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("signaturePad"));
        setMinimumHeight(220);
        setCursor(Qt::CrossCursor);
        setAttribute(Qt::WA_StaticContents);
    }

    // The drawing itself, in pad coordinates. The screen changes this list directly when clearing
    // and must then ask for a repaint.
    SignatureDrawScreen::Points points;

    void addPoint(const QPointF &position)
    {
        points.append(position);
        update();
    }
    // Adds a gap only after a real point, so the list never starts with one or holds two in a row,
    // even when the pad was cleared during a drag.
    void endStroke()
    {
        if (!points.isEmpty() && points.last())
            points.append(std::nullopt);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset centres the one pixel border on whole pixels, which keeps its
        // straight edges sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 20, 20);
        painter.fillPath(shape, AppColors::surface);
        painter.setPen(QPen(AppColors::border, 1));
        painter.drawPath(shape);
        QFont hint = font();
        hint.setPixelSize(12);
        painter.setFont(hint);
        painter.setPen(AppColors::mutedText);
        painter.drawText(rect().adjusted(14, 14, -14, -14), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Sign here"));
        // Qt keeps sending moves to the pressed widget after the pointer leaves it, so points can
        // lie outside the pad. The clip, set after the box and hint are painted, keeps strokes
        // inside the rounded shape on screen; the points themselves stay in the list.
        painter.setClipPath(shape);
        SignatureDrawScreen::paintStrokes(painter, points);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            addPoint(event->position());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A move event reports no single button, so the held buttons are tested here, unlike in
        // press and release.
        if (event->buttons() & Qt::LeftButton)
            addPoint(event->position());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            endStroke();
    }
    void tabletEvent(QTabletEvent *event) override
    {
        // A pen draws like the mouse; the event is left unaccepted on hover so it still moves.
        if (event->type() == QEvent::TabletPress || (event->type() == QEvent::TabletMove && event->pressure() > 0)) {
            addPoint(event->position());
            // Qt turns an unaccepted tablet event into a mouse event, which would add the same
            // position a second time.
            event->accept();
        } else if (event->type() == QEvent::TabletRelease) {
            endStroke();
            event->accept();
        }
    }
};

SignatureDrawScreen::SignatureDrawScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SignatureDrawScreen"));
    Text::fillBackground(this, AppColors::background);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ScreenTopBar(this, QStringLiteral("Draw Signature")));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(Text::label(QStringLiteral("Create your signature"), 20, QFont::Bold, AppColors::darkText, body));
    auto *text = Text::label(QStringLiteral("Use your mouse or pen to draw a clean signature. Save it to use on invoices later."),
                             14, QFont::Normal, AppColors::mutedText, body);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_pad = new SignaturePad(body);
    layout->addWidget(m_pad, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *clear = new QPushButton(QStringLiteral("Clear"), body);
    clear->setObjectName(QStringLiteral("clearButton"));
    AppStyle::mark(clear, AppStyle::OutlinedButton);
    clear->setMinimumHeight(50);
    connect(clear, &QPushButton::clicked, this, &SignatureDrawScreen::clearSignature);
    buttons->addWidget(clear, 1);
    auto *save = new PrimaryButton(QStringLiteral("Save Signature"), body);
    save->setObjectName(QStringLiteral("saveSignatureButton"));
    save->setIconText(AppGlyphs::check);
    save->setOnPressed([this] { saveSignature(); });
    buttons->addWidget(save, 1);
    layout->addLayout(buttons);
    outer->addWidget(body, 1);
}

// Looks for a real point, because entries that only end a stroke don't count as a drawing.
bool SignatureDrawScreen::hasSignature() const
{
    for (const auto &point : m_pad->points)
        if (point)
            return true;
    return false;
}

const SignatureDrawScreen::Points &SignatureDrawScreen::points() const
{
    return m_pad->points;
}

void SignatureDrawScreen::clearSignature()
{
    m_pad->points.clear();
    m_pad->update();
}

// Joins neighbouring entries only when both hold a point. The list a, b, empty, c, d therefore
// draws a-b and c-d, with no line from b to c. The painter's pen is left changed for the caller.
void SignatureDrawScreen::paintStrokes(QPainter &painter, const Points &points)
{
    painter.setPen(QPen(AppColors::signatureInk, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (qsizetype i = 1; i < points.size(); ++i)
        if (points[i - 1] && points[i])
            painter.drawLine(*points[i - 1], *points[i]);
}

// Gives a null image when the list holds no point. Otherwise the image is as large as the strokes
// plus a margin, whatever the size of the pad.
QImage SignatureDrawScreen::renderStrokes(const Points &points)
{
    // Empty until the first point is seen. Starting from (0, 0) instead would stretch the bounds
    // to the pad's corner.
    std::optional<QPointF> low;
    std::optional<QPointF> high;
    for (const auto &point : points) {
        if (!point)
            continue;
        low = low ? QPointF(qMin(low->x(), point->x()), qMin(low->y(), point->y())) : *point;
        high = high ? QPointF(qMax(high->x(), point->x()), qMax(high->y(), point->y())) : *point;
    }
    if (!low)
        return {};
    const QRectF bounds(*low, *high);
    // Half the pen's width reaches beyond the outermost points, and one more pixel leaves room for
    // the smoothed edge. Points from (10, 20) to (110, 60) with a margin of 2.5 give an image of
    // 105 by 45.
    const qreal margin = penWidth / 2 + 1;
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    QImage image(QSize(int(std::ceil(area.width())), int(std::ceil(area.height()))), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the strokes from pad to image coordinates: with the corner at (7.5, 17.5), the point
    // (10, 20) lands on (2.5, 2.5).
    painter.translate(-area.topLeft());
    paintStrokes(painter, points);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

void SignatureDrawScreen::saveSignature()
{
    if (!hasSignature()) {
        MessageBar::show(this, QStringLiteral("Please draw a signature first"));
        return;
    }
    const QImage image = renderStrokes(m_pad->points);
    if (image.isNull())
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/signatures");
    // mkpath also succeeds when the folder already exists, so later saves pass here too.
    if (!QDir().mkpath(folder)) {
        MessageBar::show(this, QStringLiteral("Failed to save signature: cannot create ") + folder);
        return;
    }
    // The time in milliseconds gives each save its own name, so earlier signatures remain on disk.
    const QString path = folder + QStringLiteral("/signature_") + QString::number(QDateTime::currentMSecsSinceEpoch())
                         + QStringLiteral(".png");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG")) {
        // The error text is read before remove(), which could replace it. Removing the file then
        // leaves no half-written PNG behind, and the page stays open with the drawing intact for
        // another try.
        MessageBar::show(this, QStringLiteral("Failed to save signature: ") + file.errorString());
        file.remove();
        return;
    }
    // Closing writes out what is still buffered, so the file is complete before its path is handed
    // on.
    file.close();
    Navigator::pop(this, path);
}
