/*
 * Turns a list of blocks and tables into PDF bytes by measuring first and painting second: the
 * flow asks an entry for its height at the content width, decides whether it fits on the current
 * page, then hands it a rectangle to paint in. Containers pass both steps down to their children,
 * so the width used in heightFor has to match the one used in paint. Texts and table cells keep
 * their shaped lines between the two steps, keyed by width and device. Fonts are bound to the
 * writer's resolution, so measured heights agree with what is drawn.
 */
#include "PdfLayout.h"

#include "PdfJob.h"
#include "theme/AppTheme.h"
#include "utils/AppException.h"

#include <QBuffer>
#include <QCache>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <QVarLengthArray>
#include <algorithm>

// The family list is built on the first call and kept for the life of the program, so a later
// change in the theme's families does not reach documents. A letter spacing of 0 leaves the font's
// own spacing untouched.
QFont PdfStyle::font(double size, bool bold, double letterSpacing)
{
    // Colour emoji are bitmaps that PDF viewers leave out: documents draw emoji in outline from
    // a monochrome font instead (Debian's fonts-symbola).
    static const QStringList families = [] {
        QStringList list = AppTheme::fontFamilies();
        list.removeAll(QStringLiteral("Noto Color Emoji"));
        // Appended last, so the families before it are preferred for a character that they also
        // have.
        list.append(QStringLiteral("Symbola"));
        return list;
    }();
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(size);
    font.setBold(bold);
    // Hinting would snap glyphs to a pixel grid; without it the shapes match the design metrics
    // that textOption asks for.
    font.setHintingPreference(QFont::PreferNoHinting);
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

// ---- text

PdfText::PdfText(QList<PdfRun> runs, Qt::Alignment alignment, std::optional<double> lineHeight)
    : m_runs(std::move(runs)), m_alignment(alignment), m_lineHeight(lineHeight)
{
}

PdfBlockPtr PdfText::make(const QString &text, double size, bool bold, QColor color, Qt::Alignment alignment)
{
    return std::make_shared<PdfText>(QList<PdfRun>{{text, PdfStyle::font(size, bold), color}}, alignment);
}

namespace {
// `font` bound to `device`'s resolution (a font is otherwise sized for the screen), kept per
// thread: a newly bound font looks its faces up again through every family and its substitutes,
// which cost more than laying out a short text.
QFont bound(const QFont &font, QPaintDevice *device)
{
    // Without a device there is no resolution to bind to, so the font keeps its screen sizing.
    if (!device)
        return font;
    // One map per thread needs no lock, though documents may be laid out on worker threads.
    // Entries stay until the thread ends.
    thread_local QHash<QString, QFont> fonts;
    // The key spells out the family list, hinting and kerning besides the font's own description,
    // and adds the resolution, so the same font at 72 and at 96 dots per inch gets two entries.
    // Two devices of equal resolution share one.
    const QString key = font.toString() + QLatin1Char('|') + font.families().join(QLatin1Char(',')) + QLatin1Char('|')
                        + QString::number(int(font.hintingPreference())) + QLatin1Char('|')
                        + QString::number(font.kerning()) + QLatin1Char('|') + QString::number(device->logicalDpiY());
    auto found = fonts.constFind(key);
    if (found == fonts.cend())
        found = fonts.insert(key, QFont(font, device));
    return *found;
}

QTextOption textOption(Qt::Alignment alignment)
{
    QTextOption option;
    // Breaks between words where it can, and inside a word that is wider than the line, so a long
    // number or code wraps instead of running out of its column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment);
    // Unhinted advances: the same spacing at any size, as the document is printed, not shown.
    option.setUseDesignMetrics(true);
    return option;
}

// Breaks the text into lines of `width`, each at least `spread` high; answers the height.
double layOutLines(QTextLayout &layout, double width, double spread)
{
    // Lines are stacked from 0 downwards; the caller places the whole layout when it draws it. An
    // empty text can still yield one line, so its height need not be 0.
    double y = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A line needs some width to make progress, so a column squeezed to nothing is treated as
        // one point wide.
        line.setLineWidth(std::max(1.0, width));
        const double height = std::max(line.height(), spread);
        line.setPosition(QPointF(0, y + (height - line.height()) / 2));
        y += height;
    }
    layout.endLayout();
    return y;
}

// Joins the runs into one string and records the stretch that belongs to each, so that wrapping
// works across run borders. The caller still has to break the layout into lines before measuring
// or drawing it.
void prepare(QTextLayout &layout, const QList<PdfRun> &runs, Qt::Alignment alignment, QPaintDevice *device)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    // One run needs no formats: its colour is the painter's pen when it is drawn.
    if (runs.size() > 1) {
        for (const PdfRun &run : runs) {
            QTextLayout::FormatRange range;
            // Taken before the run's text is appended, so it is the run's offset in the joined
            // string: runs "Total: " and "500" give the ranges 0 to 6 and 7 to 9.
            range.start = int(text.size());
            range.length = int(run.text.size());
            range.format.setFont(bound(run.font, device));
            range.format.setForeground(run.color);
            formats.append(range);
            text += run.text;
        }
    } else if (!runs.isEmpty()) {
        text = runs.first().text;
    }
    // Line breaks inside a stored text become spaces only where the text is one line by design;
    // here they are kept as line separators.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    // This is the base font of the layout; with several runs, the formats override it for their
    // own stretch. A text without runs falls back to 10 points.
    layout.setFont(bound(runs.isEmpty() ? PdfStyle::font(10) : runs.first().font, device));
    layout.setTextOption(textOption(alignment));
    layout.setFormats(formats);
}

double largestSize(const QList<PdfRun> &runs)
{
    double size = 0;
    for (const PdfRun &run : runs)
        size = std::max(size, run.font.pointSizeF());
    return size;
}
} // namespace

// The line height is a factor: 1.4 with a largest run of 10 points gives lines at least 14 high.
// Without a factor the spread is 0. The writer's 72 units per inch make points and layout units
// the same.
double PdfText::layOut(QTextLayout &layout, double width) const
{
    return layOutLines(layout, width, m_lineHeight ? *m_lineHeight * largestSize(m_runs) : 0);
}

// Runs, alignment and line height are fixed at construction, so width and device are all that can
// make the kept layout stale. The widths are compared exactly, which works because containers
// derive them by the same sums for measuring and painting.
QTextLayout &PdfText::laidOut(double width, QPaintDevice *device)
{
    if (!m_layout || m_layoutWidth != width || m_layoutDevice != device) {
        m_layout = std::make_shared<QTextLayout>();
        prepare(*m_layout, m_runs, m_alignment, device);
        m_layoutHeight = layOut(*m_layout, width);
        m_layoutWidth = width;
        m_layoutDevice = device;
    }
    return *m_layout;
}

double PdfText::heightFor(double width, QPaintDevice *device)
{
    laidOut(width, device);
    return m_layoutHeight;
}

// Uses a layout of its own, leaving the kept one as it is. The line is made so wide that in
// practice it breaks just at the text's own line separators, and the widest of those lines counts.
double PdfText::naturalWidth(QPaintDevice *device)
{
    QTextLayout layout(QString(), PdfStyle::font(10), device);
    prepare(layout, m_runs, m_alignment, device);
    layOut(layout, 1e6);
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    // Rounded up with half a point to spare, so that the text does not wrap when it is laid out
    // again at this width: 40.2 becomes 41 and 40.6 becomes 42.
    return std::ceil(widest + 0.5);
}

void PdfText::paint(QPainter &painter, const QRectF &rect)
{
    QTextLayout &layout = laidOut(rect.width(), painter.device());
    if (m_runs.size() == 1) {
        painter.save();
        // A single run has no format carrying its colour, so the pen must be set here; save and
        // restore keep it from reaching the next block.
        painter.setPen(m_runs.first().color);
        layout.draw(&painter, rect.topLeft());
        painter.restore();
    } else {
        layout.draw(&painter, rect.topLeft());
    }
    // Painted texts are seldom painted again: a long table keeps only the rows on hand.
    m_layout.reset();
}

// ---- column and row

PdfColumn &PdfColumn::add(PdfBlockPtr block)
{
    m_children.append(std::move(block));
    return *this;
}

PdfColumn &PdfColumn::space(double points)
{
    return add(std::make_shared<PdfSpace>(points));
}

double PdfColumn::heightFor(double width, QPaintDevice *device)
{
    double height = 0;
    for (const PdfBlockPtr &child : m_children)
        height += child->heightFor(width, device);
    return height;
}

void PdfColumn::paint(QPainter &painter, const QRectF &rect)
{
    double y = rect.top();
    for (const PdfBlockPtr &child : m_children) {
        // Measured right before it is painted, at the same width, so a text child can draw the
        // layout it has just made or kept.
        const double height = child->heightFor(rect.width(), painter.device());
        child->paint(painter, QRectF(rect.left(), y, rect.width(), height));
        y += height;
    }
}

PdfRow &PdfRow::add(PdfBlockPtr block, double share)
{
    m_children.append({std::move(block), share});
    return *this;
}

PdfRow &PdfRow::addNatural(PdfBlockPtr block)
{
    return add(std::move(block), 0);
}

// Natural widths and gaps are taken first and the shares split the rest. In a row 400 wide with a
// gap of 10, one natural child of 80 and shares of 2 and 1, the fixed part is 100, and the
// remaining 300 becomes 200 and 100.
QList<double> PdfRow::widthsFor(double width, QPaintDevice *device) const
{
    QList<double> widths;
    double fixed = m_gap * std::max<qsizetype>(0, m_children.size() - 1);
    double shares = 0;
    for (const Child &child : m_children) {
        const double natural = child.share > 0 ? 0 : child.block->naturalWidth(device);
        widths.append(natural);
        fixed += natural;
        shares += child.share;
    }
    // When natural widths and gaps use up the row, children with a share get a width of 0 rather
    // than a negative one.
    const double left = std::max(0.0, width - fixed);
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        // The division is reached just for a child with a positive share. With no such child in
        // the row, the sum of shares is not used.
        if (m_children[i].share > 0)
            widths[i] = left * m_children[i].share / shares;
        else
            widths[i] = std::min(widths[i], width); // a natural width never exceeds the row
    }
    return widths;
}

// The tallest child sets the row's height; widths come first because a text's height depends on
// where it wraps.
double PdfRow::heightFor(double width, QPaintDevice *device)
{
    const QList<double> widths = widthsFor(width, device);
    double height = 0;
    for (qsizetype i = 0; i < m_children.size(); ++i)
        height = std::max(height, m_children[i].block->heightFor(widths[i], device));
    return height;
}

void PdfRow::paint(QPainter &painter, const QRectF &rect)
{
    const QList<double> widths = widthsFor(rect.width(), painter.device());
    double x = rect.left();
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        // A child gets its own height, not the row's, so a shorter box does not stretch. With
        // bottom alignment, a child of 30 in a row of 50 starts 20 lower.
        const double height = m_children[i].block->heightFor(widths[i], painter.device());
        const double y = m_align == Align::Bottom ? rect.bottom() - height : rect.top();
        m_children[i].block->paint(painter, QRectF(x, y, widths[i], height));
        x += widths[i] + m_gap;
    }
}

// ---- box, image, divider

QRectF PdfBox::boxRect(const QRectF &rect) const
{
    // A fixed width that the available space cannot hold gives way to the full width. heightFor
    // takes the smaller of the two for the same reason, and both must agree or the child would
    // wrap differently when painted.
    if (!m_look.width || *m_look.width >= rect.width())
        return rect;
    const double x = (m_look.alignment & Qt::AlignRight) ? rect.right() - *m_look.width : rect.left();
    return QRectF(x, rect.top(), *m_look.width, rect.height());
}

double PdfBox::heightFor(double width, QPaintDevice *device)
{
    const double boxWidth = m_look.width ? std::min(*m_look.width, width) : width;
    // The child is measured inside the padding, which is then added back: a width of 200 with a
    // padding of 12 leaves the child 176 and adds 24 to its height.
    return m_child->heightFor(std::max(1.0, boxWidth - 2 * m_look.padding), device) + 2 * m_look.padding;
}

void PdfBox::paint(QPainter &painter, const QRectF &rect)
{
    const QRectF box = boxRect(rect);
    if (m_look.ground || m_look.border) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_look.ground ? QBrush(*m_look.ground) : QBrush(Qt::NoBrush));
        painter.setPen(m_look.border ? QPen(*m_look.border, 0.8) : QPen(Qt::NoPen));
        // The border is 0.8 thick and is drawn centred on its path, so moving the path in by 0.4
        // keeps the whole stroke inside the box.
        painter.drawRoundedRect(box.adjusted(0.4, 0.4, -0.4, -0.4), m_look.radius, m_look.radius);
        painter.restore();
    }
    m_child->paint(painter, box.adjusted(m_look.padding, m_look.padding, -m_look.padding, -m_look.padding));
}

void PdfImage::paint(QPainter &painter, const QRectF &rect)
{
    // A missing picture draws nothing, but heightFor still reports the box height, so the space
    // stays reserved and the layout around it does not move.
    if (m_image.isNull())
        return;
    const double boxWidth = m_boxWidth > 0 ? std::min(m_boxWidth, rect.width()) : rect.width();
    double x = rect.left();
    if (m_alignment & Qt::AlignRight)
        x = rect.right() - boxWidth;
    else if (m_alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - boxWidth) / 2;
    const QRectF box(x, rect.top(), boxWidth, m_boxHeight);
    // Scales up as well as down, keeping the proportions: a picture of 200 by 100 in a box of 80
    // by 80 becomes 80 by 40, with 20 free above and below once it is centred.
    QSizeF size = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    // Centred in a square box; in a wide box it keeps to the box's side.
    if (m_boxWidth > 0)
        target.moveCenter(box.center());
    else if (m_alignment & Qt::AlignRight)
        target.moveTopRight(box.topRight());
    else
        target.moveTopLeft(box.topLeft());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
    painter.restore();
}

void PdfDivider::paint(QPainter &painter, const QRectF &rect)
{
    // The middle of the stroke: with the default space of 6 and thickness of 0.8 it lies at 6.4,
    // half of the block's height of 12.8.
    const double y = rect.top() + m_space + m_thickness / 2;
    painter.save();
    painter.setPen(QPen(m_color, m_thickness));
    painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
    painter.restore();
}

// ---- table

// The shaped cell texts of one table, valid for one width on one device.
struct PdfTable::Shapes {
    // Entries are inserted at the default cost of one, so this is the number of cell texts kept
    // before the least recently used are dropped.
    static constexpr int kept = 2048;

    // No real table width is negative, so the first lookup finds a mismatch and fills in the fonts
    // and column widths.
    double width = -1;
    QPaintDevice *device = nullptr;
    QFont headingFont;
    QFont cellFont;
    QList<double> columns;
    QList<double> innerWidths;
    QCache<QString, Shaped> recent{kept};
};

PdfTable::PdfTable(QList<double> shares, QStringList headings)
    : PdfTable(shares, headings, Look(), {})
{
}

PdfTable::PdfTable(QList<double> shares, QStringList headings, Look look, QList<Qt::Alignment> alignments)
    : m_shares(std::move(shares)), m_look(look), m_alignments(std::move(alignments)), m_heading(std::move(headings)),
      m_shapes(std::make_shared<Shapes>())
{
    // Columns without a given alignment are set to the left, so the two lists match in length at
    // least up to the last column.
    while (m_alignments.size() < m_shares.size())
        m_alignments.append(Qt::AlignLeft);
}

void PdfTable::addRow(const QStringList &cells)
{
    m_rows.append(cells);
}

// Shares are relative and need not add up to anything in particular: 3, 1 and 1 over a width of
// 500 give 300, 100 and 100. If they add up to 0 the columns get no width.
QList<double> PdfTable::columnWidths(double width) const
{
    double total = 0;
    for (double share : m_shares)
        total += share;
    QList<double> widths;
    for (double share : m_shares)
        widths.append(total > 0 ? width * share / total : 0);
    return widths;
}

// Fills the cache although it is const, because the cache sits behind a shared pointer. Nothing
// locks it, so a table is to be measured and painted by one thread at a time.
PdfTable::Shaped PdfTable::shaped(bool heading, int column, const QString &text, double width,
                                  QPaintDevice *device) const
{
    Shapes &shapes = *m_shapes;
    // A new width or device makes the kept texts useless, so they go and the fonts and column
    // widths are worked out again. Measuring at one width and painting at another would empty the
    // cache back and forth.
    if (shapes.width != width || shapes.device != device) {
        shapes.recent.clear();
        shapes.width = width;
        shapes.device = device;
        shapes.headingFont = bound(PdfStyle::font(m_look.headingSize, true), device);
        shapes.cellFont = bound(PdfStyle::font(m_look.cellSize), device);
        shapes.columns = columnWidths(width);
        shapes.innerWidths.clear();
        for (double column : std::as_const(shapes.columns))
            shapes.innerWidths.append(std::max(1.0, column - 2 * m_look.padX));
    }
    QString key = text;
    // Kind and column are part of the key because the same text differs in font between heading
    // and cell, and in width and alignment between columns.
    key.prepend(QChar(ushort(column))).prepend(heading ? QLatin1Char('h') : QLatin1Char('c'));
    if (const Shaped *kept = shapes.recent.object(key))
        return *kept;
    auto layout = std::make_shared<QTextLayout>();
    QString laid = text;
    // Kept as line separators, as in any other text of the document.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout->setText(laid);
    layout->setFont(heading ? shapes.headingFont : shapes.cellFont);
    layout->setTextOption(textOption(m_alignments.value(column)));
    const double height = layOutLines(*layout, shapes.innerWidths.value(column, 1), 0);
    Shaped made{layout, height};
    // The cache owns its own copy and may drop it at any later insertion. The result is returned
    // by value and shares the layout, so it stays usable for the caller after that.
    shapes.recent.insert(key, new Shaped(made));
    return made;
}

// The tallest cell decides: 24 with the default padding of 7 gives a row of 38. Cells beyond the
// last column are ignored, and a row without cells is just its padding high.
double PdfTable::cellsHeight(bool heading, const QStringList &cells, double width, QPaintDevice *device) const
{
    double height = 0;
    for (qsizetype i = 0; i < cells.size() && i < m_shares.size(); ++i)
        height = std::max(height, shaped(heading, int(i), cells[i], width, device).height);
    return height + 2 * m_look.padY;
}

double PdfTable::headingHeight(double width, QPaintDevice *device) const
{
    return cellsHeight(true, m_heading, width, device);
}

double PdfTable::rowHeight(int row, double width, QPaintDevice *device) const
{
    // A row number out of range yields an empty row here and in paintRow, not an error.
    return cellsHeight(false, m_rows.value(row), width, device);
}

// The rectangle's width must be the table width used for measuring, as the columns and the shaped
// texts are looked up by it. The heading's ground is filled first, so that the grid and the texts
// lie on top of it.
void PdfTable::paintCells(QPainter &painter, bool heading, const QStringList &cells, const QRectF &rect) const
{
    const QList<double> widths = columnWidths(rect.width());
    painter.save();
    if (heading)
        painter.fillRect(rect, m_look.headingGround);
    // The grid of the row in one pen, then every text in another: one change of each per row.
    painter.setPen(QPen(m_look.gridColor, m_look.gridWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    QVarLengthArray<QLineF, 16> separators;
    double x = rect.left();
    // Goes over the columns, not the cells, so a row with too few cells still gets its full grid
    // and leaves the missing places blank.
    for (qsizetype i = 0; i < widths.size(); ++i) {
        if (i > 0)
            separators.append(QLineF(QPointF(x, rect.top()), QPointF(x, rect.bottom())));
        x += widths[i];
    }
    painter.drawLines(separators.constData(), int(separators.size()));
    painter.setPen(PdfStyle::text);
    x = rect.left();
    for (qsizetype i = 0; i < widths.size(); ++i) {
        if (i < cells.size()) {
            const Shaped cell = shaped(heading, int(i), cells[i], rect.width(), painter.device());
            // Vertically centred in the row.
            const double y = rect.top() + (rect.height() - cell.height) / 2;
            cell.layout->draw(&painter, QPointF(x + m_look.padX, y));
        }
        x += widths[i];
    }
    painter.restore();
}

void PdfTable::paintHeading(QPainter &painter, const QRectF &rect) const
{
    paintCells(painter, true, m_heading, rect);
}

void PdfTable::paintRow(QPainter &painter, int row, const QRectF &rect) const
{
    paintCells(painter, false, m_rows.value(row), rect);
}

// ---- the flow

PdfFlowDocument::PdfFlowDocument(QMarginsF margins, QString title) : m_margins(margins), m_title(std::move(title)) {}

void PdfFlowDocument::add(PdfBlockPtr block, double spaceBefore)
{
    // An entry holds either a block or a table. render takes an entry without a block for a table,
    // so the block must not be null.
    m_entries.append({std::move(block), nullptr, spaceBefore});
}

void PdfFlowDocument::add(std::shared_ptr<PdfTable> table, double spaceBefore, std::optional<PdfTableFrame> frame)
{
    m_entries.append({nullptr, std::move(table), spaceBefore, std::move(frame)});
}

QByteArray PdfFlowDocument::render(PdfJob *job)
{
    // Counted over all tables beforehand, so that progress runs once from 1 to the total and does
    // not start again with each table.
    int rows = 0;
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.table)
            rows += entry.table->rowCount();
    int drawn = 0;

    // The order of declaration matters: the painter draws to the writer, the writer writes to the
    // buffer and the buffer fills the bytes. They are destroyed in reverse, so an exception on the
    // way ends the painter while its targets still exist.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72); // one unit is one point
    // The page layout has no margins of its own, so that the origin is the paper's corner and the
    // margins are applied once, below.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(a4Width, a4Height), QPageSize::Point, QStringLiteral("A4"),
                                               QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setTitle(m_title);
    writer.setCreator(QStringLiteral("Zentu"));
    QPainter painter;
    if (!painter.begin(&writer))
        throw AppException(QStringLiteral("Could not start the PDF document"));
    // The painter draws in the page's full rectangle; the margins are ours.
    const QRectF paper = writer.pageLayout().fullRectPoints();
    const double left = paper.left() + m_margins.left();
    const double width = paper.width() - m_margins.left() - m_margins.right();
    const double top = paper.top() + m_margins.top();
    const double bottom = paper.bottom() - m_margins.bottom();
    double y = top;
    bool pageEmpty = true;
    // Set anew on each call, so pageCount reports the latest rendering. A document without entries
    // still has one page.
    m_pages = 1;
    auto newPage = [&] {
        if (!writer.newPage())
            throw AppException(QStringLiteral("Could not add a page to the PDF document"));
        ++m_pages;
        y = top;
        pageEmpty = true;
    };

    for (const Entry &entry : std::as_const(m_entries)) {
        // Space before an entry separates it from what is above, so it is dropped at the top of a
        // page.
        const double gap = pageEmpty ? 0 : entry.spaceBefore;
        if (entry.block) {
            const double height = entry.block->heightFor(width, &writer);
            // With a bottom of 806, a block of 100 after a gap of 20 at y 700 would end at 820, so
            // it moves to a new page and loses its gap. On an empty page there is no point in
            // moving on, as the next page offers no more room.
            if (!pageEmpty && y + gap + height > bottom) {
                newPage();
                y = top;
            } else {
                y += gap;
            }
            if (height > bottom - top) {
                // Taller than a page: shrunk to fit one.
                const double scale = (bottom - top) / height;
                painter.save();
                painter.translate(left, y);
                painter.scale(scale, scale);
                entry.block->paint(painter, QRectF(0, 0, width, height));
                painter.restore();
                y += height * scale;
            } else {
                entry.block->paint(painter, QRectF(left, y, width, height));
                y += height;
            }
            pageEmpty = false;
            continue;
        }
        const PdfTable &table = *entry.table;
        const std::optional<PdfTableFrame> &frame = entry.frame;
        // Inside a frame the table is narrower by the padding and leaves room for the frame's
        // bottom padding on every page.
        const double pad = frame ? frame->padding : 0;
        const double tableLeft = left + pad;
        const double tableWidth = width - 2 * pad;
        // The lowest point a row may reach. Taking the padding off here means the checks below
        // need not add it for the bottom of the frame.
        const double floor = bottom - pad;
        PdfBlockPtr title;
        double titleHeight = 0;
        if (frame) {
            title = PdfText::make(frame->title, frame->titleSize, true);
            titleHeight = title->heightFor(tableWidth, &writer) + frame->titleGap;
        }
        // Measured once, and reused for the heading on further pages because the width stays the
        // same.
        const double heading = table.headingHeight(tableWidth, &writer);
        const double first = table.rowCount() > 0 ? table.rowHeight(0, tableWidth, &writer) : 0;
        // Title, heading and first row are kept together, so that a page does not end with a
        // heading that has no row beneath it.
        if (!pageEmpty && y + gap + pad + titleHeight + heading + first > floor)
            newPage();
        else
            y += gap;
        double frameTop = y;
        // Reads the current frameTop and y when it is called, so one closure serves every page of
        // the table. It also moves y past the bottom padding, which puts the next entry below the
        // border.
        const auto closeFrame = [&] {
            if (!frame)
                return;
            y += pad;
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(frame->border, frame->borderWidth));
            const double inset = frame->borderWidth / 2;
            painter.drawRoundedRect(QRectF(left, frameTop, width, y - frameTop).adjusted(inset, inset, -inset, -inset),
                                    frame->radius, frame->radius);
            painter.restore();
        };
        y += pad;
        if (title) {
            // titleHeight includes the gap to the heading, which is taken off again for the
            // title's own rectangle.
            title->paint(painter, QRectF(tableLeft, y, tableWidth, titleHeight - frame->titleGap));
            y += titleHeight;
        }
        table.paintHeading(painter, QRectF(tableLeft, y, tableWidth, heading));
        y += heading;
        pageEmpty = false;
        for (int row = 0; row < table.rowCount(); ++row) {
            const double height = table.rowHeight(row, tableWidth, &writer);
            if (y + height > floor) {
                // The border must be drawn before the page changes, because the painter cannot go
                // back to a finished page.
                closeFrame();
                newPage();
                // Must follow newPage, which puts y back at the top; the next part of the border
                // starts here.
                frameTop = y;
                y += pad;
                if (table.look().repeatHeading) {
                    table.paintHeading(painter, QRectF(tableLeft, y, tableWidth, heading));
                    y += heading;
                }
                pageEmpty = false;
            }
            table.paintRow(painter, row, QRectF(tableLeft, y, tableWidth, height));
            y += height;
            // Reported after the row is painted, so with tables of 40 and 10 rows the last call is
            // step(50, 50). A cancel noticed after that last row still gives an empty answer.
            if (job && !job->step(++drawn, rows)) {
                painter.end();
                return QByteArray();
            }
        }
        closeFrame();
    }
    // Ending the painter makes the writer complete the file, so the bytes are not a whole PDF
    // before this point.
    if (!painter.end())
        throw AppException(QStringLiteral("Could not finish the PDF document"));
    buffer.close();
    if (bytes.isEmpty())
        throw AppException(QStringLiteral("The PDF document is empty"));
    return bytes;
}
