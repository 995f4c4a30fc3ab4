/*
 * Shows the voice draft as a header line with a list of rows that folds open and shut. The card
 * reports wishes and does not act on them: a tap emits toggleRequested() and a row's button
 * removeRequested(), and the display changes only through setExpanded() and setDraft(). Both end
 * in _showLines(), which sets the arrow and the list either at once or through the two animations
 * m_turn and m_resize.
 */
#include "DraftSummaryCard.h"

#include "DraftLineRow.h"
#include "screens/voice/VoiceIcons.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/TapFrame.h"
#include "widgets/Text.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

// The header's arrow: a chevron pointing down, turned by a share of a full turn.
class TurningChevron : public QWidget {
public:
    explicit TurningChevron(QWidget *parent) : QWidget(parent) { setFixedSize(24, 24); }

    void setTurn(double turn)
    {
        m_turn = turn;
        update();
    }
    double turn() const { return m_turn; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves the origin to the centre first, so the chevron, drawn around (0, 0), turns on the
        // spot. A turn of 0.5 is 180 degrees and points up.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(360 * m_turn);
        QPainterPath chevron;
        chevron.moveTo(-5, -2.5);
        chevron.lineTo(0, 2.5);
        chevron.lineTo(5, -2.5);
        painter.setPen(QPen(AppColors::mutedText, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(chevron);
    }

private:
    double m_turn = 0;
};

DraftSummaryCard::DraftSummaryCard(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("draftSummaryCard"));
    AppStyle::mark(this, AppStyle::Card);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);

    m_header = new TapFrame([this] {
        // An empty draft has nothing to unfold, so the tap is ignored.
        if (m_lineCount == 0)
            return;
        // Queued: the listener may rebuild or delete this card.
        QMetaObject::invokeMethod(this, &DraftSummaryCard::toggleRequested, Qt::QueuedConnection);
    }, this);
    m_header->setObjectName(QStringLiteral("draftSummaryHeader"));
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    QLabel *icon = VoiceIcons::glyphTile(AppGlyphs::receipt, 36, m_header);
    header->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Text::label(QStringLiteral("Draft so far"), 14, QFont::Bold, AppColors::darkText, m_header));
    m_headerLine = Text::elided(QString(), 13, QFont::Normal, AppColors::mutedText, m_header,
                                QStringLiteral("draftSummaryLine"));
    texts->addWidget(m_headerLine);
    header->addLayout(texts, 1);
    m_chevron = new TurningChevron(m_header);
    m_chevron->setObjectName(QStringLiteral("draftSummaryArrow"));
    header->addWidget(m_chevron);
    column->addWidget(m_header);

    m_lines = new QWidget(this);
    m_lines->setObjectName(QStringLiteral("draftSummaryLines"));
    auto *lines = new QVBoxLayout(m_lines);
    lines->setContentsMargins(0, 10, 0, 0);
    lines->setSpacing(0);
    auto *divider = new QFrame(m_lines);
    AppStyle::mark(divider, AppStyle::Divider);
    divider->setFixedHeight(1);
    lines->addWidget(divider);
    lines->addSpacing(4);
    m_lineRows = new QVBoxLayout;
    m_lineRows->setSpacing(0);
    lines->addLayout(m_lineRows);
    column->addWidget(m_lines);
    m_lines->hide();

    m_resize.setDuration(animationMs);
    m_resize.setEasingCurve(QEasingCurve::InOutCubic);
    // The animation drives the maximum height, not a fixed one, so the layout closes up around the
    // rows as it shrinks.
    connect(&m_resize, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &height) { m_lines->setMaximumHeight(height.toInt()); });
    connect(&m_resize, &QVariantAnimation::finished, this, [this] {
        // Settled: the lines take the height they need again, or leave when collapsed.
        m_lines->setMaximumHeight(QWIDGETSIZE_MAX);
        m_lines->setVisible(_showsLines());
    });
    m_turn.setDuration(animationMs);
    m_turn.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &turn) { m_chevron->setTurn(turn.toDouble()); });

    // Puts the card in its empty state, and needs the header, arrow and rows made above.
    setDraft({});
}

void DraftSummaryCard::setDraft(const VoiceInvoiceDraft &draft)
{
    m_headerLine->setText(headerLine(draft));
    // takeAt() hands over the layout item but deleting it leaves its widget alive, so both are
    // deleted.
    while (QLayoutItem *old = m_lineRows->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    m_lineCount = int(draft.lines.size());
    for (int position = 0; position < draft.lines.size(); ++position) {
        const VoiceInvoiceDraftLine &line = draft.lines[position];
        auto *row = new DraftLineRow(line.item.name, quantityText(line), m_lines);
        row->setObjectName(QStringLiteral("draftLine%1").arg(position));
        // The position is the line's index in this very draft. It stays right because every
        // setDraft() makes all rows anew.
        connect(row, &DraftLineRow::removeRequested, this, [this, position] {
            // Queued: the listener hands back a draft without this line, which deletes its row.
            QMetaObject::invokeMethod(this, [this, position] { emit removeRequested(position); }, Qt::QueuedConnection);
        });
        m_lineRows->addWidget(row);
    }
    m_header->setCursor(m_lineCount > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_chevron->setVisible(m_lineCount > 0);
    // The number of lines may have changed, so visibility is settled again, without animation.
    _showLines(false);
}

void DraftSummaryCard::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // Animates only when the card is on screen; otherwise the end state is set directly.
    _showLines(isVisible());
}

void DraftSummaryCard::_showLines(bool animated)
{
    const bool shown = _showsLines();
    const double turn = m_expanded ? 0.5 : 0.0;
    // stop() does not emit finished(), so the settling step above is skipped and the code below
    // has to leave the lines in a proper state.
    m_turn.stop();
    m_resize.stop();
    if (animated) {
        // Starts from the present angle, so a tap in mid-turn reverses smoothly instead of
        // jumping.
        m_turn.setStartValue(m_chevron->turn());
        m_turn.setEndValue(turn);
        m_turn.start();
    } else {
        m_chevron->setTurn(turn);
    }
    // Nothing listed before or after: nothing to open or close.
    if (!animated || (!shown && !m_lines->isVisible())) {
        m_lines->setMaximumHeight(QWIDGETSIZE_MAX);
        m_lines->setVisible(shown);
        return;
    }
    // Likewise from the present height; hidden lines start at 0.
    const int from = m_lines->isVisible() ? m_lines->height() : 0;
    const int to = shown ? m_lines->sizeHint().height() : 0;
    // Limited before being shown, or the lines would flash up at full height.
    m_lines->setMaximumHeight(from);
    m_lines->setVisible(true);
    m_resize.setStartValue(from);
    m_resize.setEndValue(to);
    m_resize.start();
}

// Gives "No customer set · 0 items" for an empty draft; only a count of exactly 1 drops the "s".
QString DraftSummaryCard::headerLine(const VoiceInvoiceDraft &draft)
{
    const qsizetype count = draft.lines.size();
    const QString customer = draft.customer ? draft.customer->name : QStringLiteral("No customer set");
    return customer + QStringLiteral(" \u00B7 ") + QString::number(count) + QStringLiteral(" item") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QString DraftSummaryCard::quantityText(const VoiceInvoiceDraftLine &line)
{
    const double quantity = line.quantity;
    const QString figure = quantity == std::round(quantity) ? QString::number(quantity, 'f', 0) : QString::number(quantity, 'f', 2);
    return QStringLiteral("Qty ") + figure + QLatin1Char(' ') + line.item.unitOfMeasure;
}
