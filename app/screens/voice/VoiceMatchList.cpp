/*
 * Builds an icon-and-title header with one row per match below it, all in the constructor, so
 * different matches need a new list. With no matches only the header is laid out. A tap runs from
 * the row through a queued call to this list's signal, carrying the row's position.
 */
#include "VoiceMatchList.h"

#include "VoiceMatchRow.h"
#include "theme/AppColors.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

VoiceMatchList::VoiceMatchList(const QString &title, const QString &iconGlyph, const QList<Row> &rows, QWidget *parent)
    : QWidget(parent), m_rowCount(int(rows.size()))
{
    setObjectName(QStringLiteral("voiceMatchList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(Text::label(iconGlyph, 16, QFont::Normal, AppColors::brand, this));
    header->addWidget(Text::label(title, 14, QFont::Bold, AppColors::darkText, this, QStringLiteral("matchListTitle")), 1);
    column->addLayout(header);

    for (int index = 0; index < rows.size(); ++index) {
        const Row &row = rows[index];
        auto *line = new VoiceMatchRow(row.label, row.subtitle, row.score, this);
        line->setObjectName(QStringLiteral("matchRow%1").arg(index));
        // The index is captured by value, so each row keeps its own. A call still queued when the
        // list is destroyed is dropped with it.
        connect(line, &VoiceMatchRow::tapped, this, [this, index] {
            // Queued: the listener may delete this list, and the tapped row with it.
            QMetaObject::invokeMethod(this, [this, index] { emit selected(index); }, Qt::QueuedConnection);
        });
        column->addWidget(line);
    }
}
