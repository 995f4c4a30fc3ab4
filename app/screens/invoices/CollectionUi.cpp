/*
 * Builds the small widgets the collection screens are put together from. Each builder creates its
 * widget under the given parent and hands back a raw pointer; the Qt parent, given at once or by a
 * later layout, owns it. Looks that belong to the application's sheet are asked for with an
 * AppStyle mark, and tinted widgets also carry a "tone" property whose text comes from lookOf.
 * Nothing is kept between calls, so a caller that wants to change a widget later has to hold on to
 * the pointer.
 */
#include "CollectionUi.h"

#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/PressableCard.h"
#include "widgets/Text.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace CollectionUi {

namespace {
// A tone's name in the sheet and its text colour (also the label's palette, for who reads it).
struct ToneLook {
    const char *name;
    // A reference, not a copy: lookOf may return only colours that outlive the call, because a
    // temporary would be gone before chip reads it.
    const QColor &text;
};

ToneLook lookOf(Tone tone)
{
    // There is no default case, so a compiler can warn when a new Tone has no look yet; a value
    // outside the enum falls through to the plain look below.
    switch (tone) {
    case Tone::Plain: return {"plain", AppColors::darkText};
    case Tone::Partial: return {"partial", brown};
    case Tone::Alarm: return {"alarm", red};
    case Tone::Amber: return {"amber", amber};
    case Tone::Success: return {"success", green};
    case Tone::Note: return {"note", AppColors::darkText};
    case Tone::Brand: return {"brand", AppColors::surface};
    }
    return {"plain", AppColors::darkText};
}
} // namespace

QFrame *card(QWidget *parent, const QString &objectName)
{
    auto *frame = new QFrame(parent);
    const QString name = objectName.isEmpty() ? QStringLiteral("collectionCard") : objectName;
    frame->setObjectName(name);
    AppStyle::mark(frame, AppStyle::Card);
    return frame;
}

QFrame *tappableCard(std::function<void()> onTap, QWidget *parent, const QString &objectName)
{
    auto *frame = new PressableCard(parent);
    frame->setOnTap(std::move(onTap));
    const QString name = objectName.isEmpty() ? QStringLiteral("collectionCard") : objectName;
    frame->setObjectName(name);
    AppStyle::mark(frame, AppStyle::Card);
    return frame;
}

QVBoxLayout *cardColumn(QFrame *card)
{
    // Giving the card to the constructor installs the layout on it. A widget takes one layout, so
    // call this once per card, and not for a messageCard, which installs its own wider column.
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    return column;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    AppStyle::mark(line, AppStyle::RuleLine);
    return line;
}

QLabel *chip(const QString &text, Tone tone, QWidget *parent, const QString &objectName)
{
    const ToneLook look = lookOf(tone);
    auto *label = Text::label(text, 12, QFont::DemiBold, look.text, parent, objectName);
    label->setProperty("tone", QString::fromLatin1(look.name));
    AppStyle::mark(label, AppStyle::CollectionChip);
    return Text::keepTagSize(label);
}

QWidget *metric(const QString &label, const QString &value, const QColor &colour, QWidget *parent,
                const QString &objectName)
{
    auto *box = new QWidget(parent);
    // Unlike card, there is no fallback name: an unnamed figure stays unnamed, while its two
    // labels can still be found inside it as metricLabel and metricValue.
    if (!objectName.isEmpty())
        box->setObjectName(objectName);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(Text::label(label, 12, QFont::Normal, AppColors::mutedText, box, QStringLiteral("metricLabel")));
    column->addWidget(Text::label(value, 15, QFont::DemiBold, colour, box, QStringLiteral("metricValue")));
    return box;
}

QPushButton *primaryButton(const QString &label, QWidget *parent, const QString &objectName)
{
    // A button reads "&" as a shortcut marker: "View & Receive Payment" showed an underlined gap.
    auto *button = new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    if (!objectName.isEmpty())
        button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    AppStyle::mark(button, AppStyle::CollectionPrimary);
    return button;
}

QPushButton *outlinedButton(const QString &label, Tone tone, QWidget *parent, const QString &objectName)
{
    auto *button = new QPushButton(label, parent);
    if (!objectName.isEmpty())
        button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // Only the tone's name is used here. The text colour in the look is not applied to the button,
    // so the sheet has to supply it.
    button->setProperty("tone", QString::fromLatin1(lookOf(tone).name));
    AppStyle::mark(button, AppStyle::CollectionOutlined);
    return button;
}

QFrame *messageCard(const QString &glyph, const QString &title, const QString &line, QWidget *parent,
                    const QString &objectName)
{
    // The name passed on is not empty, so card's own fallback name does not come into play here.
    QFrame *frame = card(parent, objectName.isEmpty() ? QStringLiteral("messageCard") : objectName);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 28, 24, 28);
    column->setSpacing(8);
    auto *icon = Text::label(glyph, 36, QFont::Normal, AppColors::mutedText, frame, QStringLiteral("messageIcon"));
    icon->setAlignment(Qt::AlignCenter);
    auto *heading = Text::label(title, 17, QFont::DemiBold, AppColors::darkText, frame, QStringLiteral("messageTitle"));
    heading->setAlignment(Qt::AlignCenter);
    auto *text = Text::label(line, 14, QFont::Normal, AppColors::mutedText, frame, QStringLiteral("messageText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(icon);
    column->addWidget(heading);
    column->addWidget(text);
    return frame;
}

} // namespace CollectionUi
