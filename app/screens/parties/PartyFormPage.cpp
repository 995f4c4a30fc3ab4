/*
 * Builds the fixed frame of a party form inside a given screen widget: an app bar that stays in
 * place above a scrolling column of heading, field card and save button. The constructor lays out
 * all but the fields and the button; the caller then fills the layout from fields() and ends the
 * column with setSaveButton(). The two layout pointers kept here belong to the screen's widgets,
 * so they are valid only as long as the screen is.
 */
#include "PartyFormPage.h"

#include "widgets/FormFields.h"
#include "theme/AppColors.h"
#include "widgets/SectionHeader.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

PartyFormPage::PartyFormPage(QWidget *screen, const QString &title, const QString &subtitle, const QString &section)
{
    screen->setAttribute(Qt::WA_StyledBackground, true);
    // The object name is read once, here, so the screen needs it set beforehand; the id selector
    // keeps the background off the child widgets.
    screen->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(screen->objectName(), AppColors::background.name()));
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(FormFields::appBar(screen, title));

    auto *scroll = new QScrollArea(screen);
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #formBody { background: transparent; }"));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("formBody"));
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(24, 20, 24, 24);
    m_column->setSpacing(16);

    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("formHeading"));
    heading->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 700; color: %1;").arg(AppColors::darkText.name()));
    auto *line = new QLabel(subtitle);
    line->setObjectName(QStringLiteral("formSubtitle"));
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::mutedText.name()));
    auto *intro = new QVBoxLayout;
    intro->setSpacing(4);
    intro->addWidget(heading);
    intro->addWidget(line);
    m_column->addLayout(intro);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("formCard"));
    card->setStyleSheet(QStringLiteral("#formCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(AppColors::surface.name(), AppColors::border.name()));
    m_fields = new QVBoxLayout(card);
    m_fields->setContentsMargins(20, 18, 20, 20);
    m_fields->setSpacing(14);
    m_fields->addWidget(new SectionHeader(section));
    m_column->addWidget(card);

    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

// Call it once: the stretch added after the button takes the spare height, and a second button
// would land below that stretch.
void PartyFormPage::setSaveButton(QWidget *button)
{
    m_column->addWidget(button);
    m_column->addStretch(1);
}
