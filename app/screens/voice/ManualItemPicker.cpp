/*
 * Sends the user's typing out as signals and takes the results back in through setResults, which
 * rebuilds the rows or shows the empty message instead. Text set by the owner updates the clear
 * button but is not reported as typing, so the owner can write its search text back without
 * starting a loop. The clear button lies on top of the field, outside any layout, and an event
 * filter keeps it in place.
 */
#include "ManualItemPicker.h"

#include "VoiceIcons.h"
#include "VoiceMatchRow.h"
#include "VoiceRowText.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/IconButton.h"
#include "widgets/Text.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int clearSize = 28;
} // namespace

ManualItemPicker::ManualItemPicker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("manualItemPicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    QLabel *title = Text::label(QStringLiteral("Search items"), 14, QFont::Bold, AppColors::darkText, this);
    column->addWidget(title);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("manualSearchField"));
    m_field->setPlaceholderText(QStringLiteral("Search by name, SKU, or category"));
    AppStyle::mark(m_field, AppStyle::Field);
    m_field->addAction(VoiceIcons::icon(VoiceIcons::Shape::Search, AppColors::mutedText, 18), QLineEdit::LeadingPosition);
    // Room on the right for the clear button, which sits inside the field.
    m_field->setTextMargins(0, 0, clearSize, 0);
    // No layout positions the clear button, so the field's resize events are watched to move it
    // along with the right edge.
    m_field->installEventFilter(this);
    column->addWidget(m_field);

    m_clear = new QToolButton(m_field);
    m_clear->setObjectName(QStringLiteral("manualClear"));
    m_clear->setText(AppGlyphs::close);
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setFixedSize(clearSize, clearSize);
    IconButton::mark(m_clear);
    AppStyle::mark(m_clear, AppStyle::GlyphButton);
    QFont glyphFont = m_clear->font();
    glyphFont.setPixelSize(13);
    m_clear->setFont(glyphFont);
    m_clear->hide();
    // QLineEdit::clear() emits textChanged, which hides this button, but not textEdited, so
    // cleared() is what tells the owner that the search is now empty.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_field->clear();
        m_field->setFocus();
        emit cleared();
    });
    // textChanged covers typed and programmatic changes, so the button is right in both cases,
    // while textEdited below fires for the user's edits alone.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_field, &QLineEdit::textEdited, this, &ManualItemPicker::textEdited);

    m_results = new QWidget(this);
    m_results->setObjectName(QStringLiteral("manualResults"));
    m_resultRows = new QVBoxLayout(m_results);
    m_resultRows->setContentsMargins(0, 0, 0, 0);
    m_resultRows->setSpacing(8);
    column->addWidget(m_results);

    m_empty = Text::label(QStringLiteral("No items found for this search."), 13, QFont::Normal, AppColors::mutedText, this,
                          QStringLiteral("manualNoResults"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 12, 0, 12);
    column->addWidget(m_empty);
    setResults({});
}

void ManualItemPicker::setText(const QString &text)
{
    // The same text again leaves the cursor where the user has it.
    if (m_field->text() != text)
        m_field->setText(text);
}

QString ManualItemPicker::text() const
{
    return m_field->text();
}

void ManualItemPicker::setResults(const QList<Item> &items)
{
    // takeAt() only detaches an entry, so the row widget and its layout item are both deleted by
    // hand.
    while (QLayoutItem *old = m_resultRows->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    m_resultCount = int(items.size());
    for (int index = 0; index < items.size(); ++index) {
        auto *row = new VoiceMatchRow(items[index].name, VoiceRowText::itemSubtitle(items[index]), m_results);
        row->setObjectName(QStringLiteral("manualResult%1").arg(index));
        // The index is a position in the list given to this call, so the listener has to look it
        // up in that same list.
        connect(row, &VoiceMatchRow::tapped, this, [this, index] {
            // Queued: the listener may replace the results, and the tapped row with them.
            QMetaObject::invokeMethod(this, [this, index] { emit selected(index); }, Qt::QueuedConnection);
        });
        m_resultRows->addWidget(row);
    }
    m_results->setVisible(!items.isEmpty());
    m_empty->setVisible(items.isEmpty());
}

bool ManualItemPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::Resize)
        _placeClear();
    // The event is passed on, so the field still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ManualItemPicker::_placeClear()
{
    // In a field 300 wide and 40 high the button lands at x = 300 - 28 - 6 = 266 and y = (40 - 28)
    // / 2 = 6.
    m_clear->move(m_field->width() - clearSize - 6, (m_field->height() - clearSize) / 2);
}
