#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <optional>

class SignaturePad;

// A page to draw the business's signature with the mouse or a pen. "Save Signature" writes the
// strokes as <documents>/signatures/signature_<ms>.png and closes with the file's path; the back
// arrow closes without a result.
class SignatureDrawScreen : public QWidget {
    Q_OBJECT
public:
    // One entry per pointer position; an empty entry ends a stroke.
    using Points = QList<std::optional<QPointF>>;

    explicit SignatureDrawScreen(QWidget *parent = nullptr);

    bool hasSignature() const;
    const Points &points() const;
    // What a save writes: the strokes alone, black on transparent, cut to their bounds (plus
    // the pen's half width). Nothing of the pad (box, border, hint) is in it, since the image
    // is printed on invoices.
    static QImage renderStrokes(const Points &points);
    static void paintStrokes(class QPainter &painter, const Points &points);

    void saveSignature();
    void clearSignature();

private:
    SignaturePad *m_pad;
};
