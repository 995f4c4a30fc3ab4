#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class PdfJob;
class QPainter;
class QPaintDevice;
class QTextLayout;

// A small layout kit for printed documents: blocks that measure themselves for a width and
// paint into a rectangle, and a flow that stacks them on A4 pages. All sizes are in points
// (the writer draws at 72 units per inch, so one unit is one point).

namespace PdfStyle {
inline const QColor text{0x1F, 0x1F, 0x1F};
inline const QColor grey{0x66, 0x66, 0x66};
inline const QColor lightGround{0xF3, 0xF3, 0xF3};
inline const QColor border{0xD6, 0xD6, 0xD6};
inline const QColor grid{0xDD, 0xDD, 0xDD};
inline const QColor divider{0xBD, 0xBD, 0xBD};

// The documents' font at `size` points: Noto Sans with the Indian scripts, symbols and
// monochrome emoji behind it.
QFont font(double size, bool bold = false, double letterSpacing = 0);
} // namespace PdfStyle

class PdfBlock {
public:
    virtual ~PdfBlock() = default;
    virtual double heightFor(double width, QPaintDevice *device) = 0;
    virtual void paint(QPainter &painter, const QRectF &rect) = 0;
    // The width the block needs on one line (rows give it to blocks without a share).
    virtual double naturalWidth(QPaintDevice *device) { Q_UNUSED(device); return 0; }
};
using PdfBlockPtr = std::shared_ptr<PdfBlock>;

// One run of text in one font and colour.
struct PdfRun {
    QString text;
    QFont font;
    QColor color = PdfStyle::text;
};

// Wrapped text of one or more runs. `lineHeight` (a factor of the largest font size) spreads the
// lines; without it the font's own line height is used.
class PdfText : public PdfBlock {
public:
    PdfText(QList<PdfRun> runs, Qt::Alignment alignment = Qt::AlignLeft, std::optional<double> lineHeight = {});
    static PdfBlockPtr make(const QString &text, double size, bool bold = false, QColor color = PdfStyle::text,
                            Qt::Alignment alignment = Qt::AlignLeft);

    double heightFor(double width, QPaintDevice *device) override;
    void paint(QPainter &painter, const QRectF &rect) override;
    double naturalWidth(QPaintDevice *device) override;

private:
    double layOut(QTextLayout &layout, double width) const;
    // The text laid out for `width` on `device`: kept from the last measure, as a table measures
    // a cell, centres it and then paints it at the same width.
    QTextLayout &laidOut(double width, QPaintDevice *device);

    QList<PdfRun> m_runs;
    Qt::Alignment m_alignment;
    std::optional<double> m_lineHeight;
    std::shared_ptr<QTextLayout> m_layout;
    double m_layoutWidth = 0;
    double m_layoutHeight = 0;
    QPaintDevice *m_layoutDevice = nullptr;
};

// Children one under the other, each the full width.
class PdfColumn : public PdfBlock {
public:
    PdfColumn &add(PdfBlockPtr block);
    PdfColumn &space(double points);
    bool isEmpty() const { return m_children.isEmpty(); }

    double heightFor(double width, QPaintDevice *device) override;
    void paint(QPainter &painter, const QRectF &rect) override;

private:
    QList<PdfBlockPtr> m_children;
};

// Children side by side: those with a share split the width left after the others took their
// natural width and the gaps.
class PdfRow : public PdfBlock {
public:
    enum class Align { Top, Bottom };
    explicit PdfRow(double gap = 0, Align align = Align::Top) : m_gap(gap), m_align(align) {}
    PdfRow &add(PdfBlockPtr block, double share = 1);
    PdfRow &addNatural(PdfBlockPtr block);

    double heightFor(double width, QPaintDevice *device) override;
    void paint(QPainter &painter, const QRectF &rect) override;

private:
    QList<double> widthsFor(double width, QPaintDevice *device) const;

    struct Child {
        PdfBlockPtr block;
        double share;
    };
    QList<Child> m_children;
    double m_gap;
    Align m_align;
};

// A child inside padding, on an optional ground, in an optional rounded border; either the full
// width or a fixed width at the right or left.
class PdfBox : public PdfBlock {
public:
    struct Look {
        double padding = 12;
        std::optional<QColor> ground;
        std::optional<QColor> border;
        double radius = 8;
        std::optional<double> width;
        Qt::Alignment alignment = Qt::AlignLeft;

        // The two boxes the documents draw: outlined in the border colour, or shaded with the
        // light ground; `padding` inside.
        static Look bordered(double padding)
        {
            Look look;
            look.padding = padding;
            look.border = PdfStyle::border;
            return look;
        }
        static Look shaded(double padding)
        {
            Look look;
            look.padding = padding;
            look.ground = PdfStyle::lightGround;
            return look;
        }
    };
    PdfBox(PdfBlockPtr child, Look look) : m_child(std::move(child)), m_look(look) {}

    double heightFor(double width, QPaintDevice *device) override;
    void paint(QPainter &painter, const QRectF &rect) override;

private:
    QRectF boxRect(const QRectF &rect) const;

    PdfBlockPtr m_child;
    Look m_look;
};

// A picture fitted whole into a box of `boxWidth` (the available width when 0) by `boxHeight`,
// the box aligned in the width, the picture centred in the box.
class PdfImage : public PdfBlock {
public:
    PdfImage(QImage image, double boxWidth, double boxHeight, Qt::Alignment alignment = Qt::AlignLeft)
        : m_image(std::move(image)), m_boxWidth(boxWidth), m_boxHeight(boxHeight), m_alignment(alignment)
    {
    }
    double heightFor(double, QPaintDevice *) override { return m_boxHeight; }
    void paint(QPainter &painter, const QRectF &rect) override;

private:
    QImage m_image;
    double m_boxWidth;
    double m_boxHeight;
    Qt::Alignment m_alignment;
};

class PdfSpace : public PdfBlock {
public:
    explicit PdfSpace(double height) : m_height(height) {}
    double heightFor(double, QPaintDevice *) override { return m_height; }
    void paint(QPainter &, const QRectF &) override {}

private:
    double m_height;
};

// A horizontal line with space above and below.
class PdfDivider : public PdfBlock {
public:
    explicit PdfDivider(double spaceAround = 6, QColor color = PdfStyle::divider, double thickness = 0.8)
        : m_space(spaceAround), m_color(color), m_thickness(thickness)
    {
    }
    double heightFor(double, QPaintDevice *) override { return 2 * m_space + m_thickness; }
    void paint(QPainter &painter, const QRectF &rect) override;

private:
    double m_space;
    QColor m_color;
    double m_thickness;
};

// A table whose rows continue on the next page, the heading row repeated there.
class PdfTable {
public:
    struct Look {
        double headingSize = 9.6;
        double cellSize = 9;
        double padX = 6;
        double padY = 7;
        double gridWidth = 0.7;
        QColor gridColor = PdfStyle::grid;
        QColor headingGround = PdfStyle::lightGround;
        // Print the heading row again at the top of each further page.
        bool repeatHeading = true;
    };
    PdfTable(QList<double> shares, QStringList headings);
    PdfTable(QList<double> shares, QStringList headings, Look look, QList<Qt::Alignment> alignments);
    void addRow(const QStringList &cells);
    int rowCount() const { return int(m_rows.size()); }
    const Look &look() const { return m_look; }

    double headingHeight(double width, QPaintDevice *device) const;
    double rowHeight(int row, double width, QPaintDevice *device) const;
    void paintHeading(QPainter &painter, const QRectF &rect) const;
    void paintRow(QPainter &painter, int row, const QRectF &rect) const;

private:
    // A cell's text laid out for its column, with its height.
    struct Shaped {
        std::shared_ptr<QTextLayout> layout;
        double height = 0;
    };
    QList<double> columnWidths(double width) const;
    // The text shaped once for its column at `width` on `device`: many cells repeat (dates,
    // statuses, names, the heading on every page), so recent ones are kept and drawn again.
    Shaped shaped(bool heading, int column, const QString &text, double width, QPaintDevice *device) const;
    double cellsHeight(bool heading, const QStringList &cells, double width, QPaintDevice *device) const;
    void paintCells(QPainter &painter, bool heading, const QStringList &cells, const QRectF &rect) const;

    QList<double> m_shares;
    Look m_look;
    QList<Qt::Alignment> m_alignments;
    QStringList m_heading;
    QList<QStringList> m_rows;

    struct Shapes;
    std::shared_ptr<Shapes> m_shapes;
};

// A titled, rounded border around a table; on each page the table reaches, the border closes
// around the part printed there (the title only on the first).
struct PdfTableFrame {
    QString title;
    double titleSize = 13;
    double titleGap = 12;
    double padding = 14;
    double radius = 8;
    double borderWidth = 0.8;
    QColor border = PdfStyle::border;
};

// One multi-page A4 document: blocks and tables stacked from the top; a block that does not fit
// in the rest of a page starts the next one (a block taller than a whole page is shrunk to fit),
// a table continues row by row. No page header, footer or page number.
class PdfFlowDocument {
public:
    static constexpr double a4Width = 595.28;
    static constexpr double a4Height = 841.89;

    PdfFlowDocument(QMarginsF margins, QString title);
    void add(PdfBlockPtr block, double spaceBefore = 0);
    void add(std::shared_ptr<PdfTable> table, double spaceBefore = 0, std::optional<PdfTableFrame> frame = std::nullopt);

    // The finished PDF; AppException when it cannot be drawn. With a job, the table rows drawn
    // are counted there, and a cancelled job stops the drawing: the answer is then empty.
    QByteArray render(PdfJob *job = nullptr);
    int pageCount() const { return m_pages; }

private:
    struct Entry {
        PdfBlockPtr block;
        std::shared_ptr<PdfTable> table;
        double spaceBefore;
        std::optional<PdfTableFrame> frame;
    };
    QMarginsF m_margins;
    QString m_title;
    QList<Entry> m_entries;
    int m_pages = 0;
};
