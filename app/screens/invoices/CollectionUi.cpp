#include "CollectionUi.h"

#include "theme/AppColors.h"
#include "widgets/PressableCard.h"
#include "widgets/Text.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace CollectionUi {

QFrame *card(QWidget *parent, const QString &objectName)
{
    auto *frame = new QFrame(parent);
    const QString name = objectName.isEmpty() ? QStringLiteral("collectionCard") : objectName;
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                             .arg(name, AppColors::surface.name(), AppColors::border.name()));
    return frame;
}

QFrame *tappableCard(std::function<void()> onTap, QWidget *parent, const QString &objectName)
{
    auto *frame = new PressableCard(parent);
    frame->setOnTap(std::move(onTap));
    const QString name = objectName.isEmpty() ? QStringLiteral("collectionCard") : objectName;
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                             .arg(name, AppColors::surface.name(), AppColors::border.name()));
    return frame;
}

QVBoxLayout *cardColumn(QFrame *card)
{
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    return column;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::border.name()));
    return line;
}

QLabel *chip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent,
             const QString &objectName)
{
    auto *label = Text::label(text, 12, QFont::DemiBold, foreground, parent, objectName);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 3px 8px; }")
                             .arg(background.name(), foreground.name()));
    return Text::keepTagSize(label);
}

QWidget *metric(const QString &label, const QString &value, const QColor &colour, QWidget *parent,
                const QString &objectName)
{
    auto *box = new QWidget(parent);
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
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                         " padding: 9px 14px; font-weight: 600; }"
                                         " QPushButton:disabled { background: %3; color: %4; }")
                              .arg(lightGreen.name(), green.name(), AppColors::chip.name(), AppColors::mutedText.name()));
    return button;
}

QPushButton *outlinedButton(const QString &label, const QColor &colour, QWidget *parent, const QString &objectName)
{
    auto *button = new QPushButton(label, parent);
    if (!objectName.isEmpty())
        button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2;"
                                         " border-radius: 10px; padding: 8px 12px; font-weight: 600; }"
                                         " QPushButton:disabled { color: %3; border-color: %3; }")
                              .arg(AppColors::surface.name(), colour.name(), AppColors::mutedText.name()));
    return button;
}

QFrame *messageCard(const QString &glyph, const QString &title, const QString &line, QWidget *parent,
                    const QString &objectName)
{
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
