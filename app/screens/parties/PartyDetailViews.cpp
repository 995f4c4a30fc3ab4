/*
 * Builds the parts of a party's page: tiles with a figure, rows with a label and a value, and the
 * rows of the document list. The tile functions turn their number into text and share one helper
 * for the layout. Each widget gets its parent at creation, but the caller still has to place it in
 * a layout. Texts are set once, so new figures need new widgets. Only the document rows react to a
 * tap or a key, through the callback they are given.
 */
#include "PartyDetailViews.h"

#include "widgets/UiParts.h"
#include "theme/AppStyle.h"
#include "utils/CurrencyFormat.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace PartyDetailViews {

namespace {

// The card must come with a layout already set, since it is used here and by the caller without a
// null check.
QFrame *tile(QWidget *parent, const QString &name)
{
    QFrame *frame = UiParts::card(parent);
    frame->setObjectName(name);
    frame->layout()->setSpacing(4);
    return frame;
}

// Tiles of one sort share the frame name, while the value's name also carries the label, as in
// "statValue:Total Bills", so a single figure can be found. Two tiles of one sort with the same
// label would share both names.
QFrame *labelOverValue(QWidget *parent, const QString &frameName, const QString &label, const QString &value,
                       const QString &valueName, int valueSize)
{
    QFrame *frame = tile(parent, frameName);
    frame->layout()->addWidget(UiParts::muted(label, frame));
    QLabel *shown = UiParts::text(value, frame, valueSize, true);
    shown->setObjectName(valueName);
    frame->layout()->addWidget(shown);
    return frame;
}

} // namespace

// A value of spaces only counts as empty: "  " gives the fallback, and " Pune " gives "Pune". The
// fallback itself is returned untrimmed.
QString infoText(const QString &value, const QString &fallback)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QFrame *quickStatBadge(QWidget *parent, const QString &label, int value)
{
    return labelOverValue(parent, QStringLiteral("quickStat"), label, QString::number(value),
                          QStringLiteral("statValue:") + label, 16);
}

QFrame *summaryCard(QWidget *parent, const QString &label, double amount)
{
    return labelOverValue(parent, QStringLiteral("summaryCard"), label, CurrencyFormat::format(amount),
                          QStringLiteral("summaryValue:") + label, 14);
}

// The label is fixed here, not passed in, so the figure is always named "summaryValue:Outstanding
// Due".
QFrame *summaryWideCard(QWidget *parent, double amount)
{
    const QString heading = QStringLiteral("Outstanding Due");
    return labelOverValue(parent, QStringLiteral("summaryWideCard"), heading, CurrencyFormat::format(amount),
                          QStringLiteral("summaryValue:") + heading, 18);
}

QWidget *infoRow(QWidget *parent, const QString &label, const QString &value, bool stacked)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("infoRow"));
    // The cast gives both branches a common pointer type, which the conditional needs because
    // neither layout class derives from the other.
    QBoxLayout *layout = stacked ? static_cast<QBoxLayout *>(new QVBoxLayout(row)) : new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(stacked ? 2 : 8);
    QLabel *name = UiParts::muted(label, row);
    QLabel *shown = UiParts::text(value, row, 10);
    shown->setObjectName(QStringLiteral("info:") + label);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Side by side, the fixed width makes the values of successive rows start at the same
    // position, and the top alignment below keeps the name at the first line of a taller value.
    if (!stacked)
        name->setFixedWidth(100);
    layout->addWidget(name, 0, stacked ? Qt::Alignment() : Qt::Alignment(Qt::AlignTop));
    // Beside its name the value takes the rest of the width. Under it a stretch would make the
    // whole card grow with the page and leave a gap around the value.
    layout->addWidget(shown, stacked ? 0 : 1);
    return row;
}

// The number, date and status are shown as given, so the caller does any change of case or date
// format; only the total is formatted here.
DocumentRow::DocumentRow(const QString &number, const QString &date, double total, const QString &status,
                         const QString &statusColor, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), m_onTap(std::move(onTap)), m_statusColor(statusColor)
{
    setObjectName(QStringLiteral("documentRow"));
    setCursor(Qt::PointingHandCursor);
    // Without a focus policy the row could not be reached with Tab or by a click, and the key
    // handler would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    AppStyle::mark(this, AppStyle::PartyDocumentRow);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    m_number = UiParts::text(number, this, 11, true);
    m_number->setObjectName(QStringLiteral("documentNumber"));
    left->addWidget(m_number);
    QLabel *when = UiParts::muted(date, this);
    when->setObjectName(QStringLiteral("documentDate"));
    left->addWidget(when);
    row->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    QLabel *amount = UiParts::text(CurrencyFormat::format(total), this, 11, true);
    amount->setObjectName(QStringLiteral("documentTotal"));
    amount->setAlignment(Qt::AlignRight);
    right->addWidget(amount);
    m_status = UiParts::text(status, this, 9, true);
    AppStyle::mark(m_status, AppStyle::Ink);
    // The colour goes to the style as the label's "tone" state, so it applies to the status text
    // and not to the rest of the row.
    AppStyle::setState(m_status, "tone", statusColor);
    m_status->setObjectName(QStringLiteral("documentStatus"));
    m_status->setAlignment(Qt::AlignRight);
    right->addWidget(m_status);
    row->addLayout(right);
}

QString DocumentRow::number() const
{
    return m_number->text();
}

QString DocumentRow::statusText() const
{
    return m_status->text();
}

void DocumentRow::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tapped = event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The base handler runs before the tap, so neither the row nor the event is touched once the
    // callback has started.
    QFrame::mouseReleaseEvent(event);
    if (tapped && m_onTap) {
        const std::function<void()> tap = m_onTap; // the tap may redraw the page and this row with it
        tap();
    }
}

void DocumentRow::keyPressEvent(QKeyEvent *event)
{
    // Return, the keypad's Enter and Space act like a tap, with the callback copied for the same
    // reason as there. The early return keeps the handled key from the base class; other keys, or
    // a row without a callback, go on to it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        const std::function<void()> tap = m_onTap;
        tap();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace PartyDetailViews
