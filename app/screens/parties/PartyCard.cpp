/*
 * Lays out one party as a card from ready-made texts and callbacks: the icon, the texts and the
 * action buttons share the top row, and the tags go beneath. Everything is built once in the
 * constructor and no method changes it later, so changed data needs a new card. The buttons run
 * their own callbacks, while a left click elsewhere reaches the card's release handler and runs
 * the tap callback.
 */
#include "PartyCard.h"

#include "theme/AppStyle.h"
#include "widgets/IconButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A wrapping label capped at a number of lines: with a line spacing of 16, three lines allow 16 *
// 3 + 2 = 50 pixels. Longer text is cut off without an ellipsis, but text() still returns all of
// it.
QLabel *limitedLines(const QString &text, int lines, AppStyle::Look look)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    AppStyle::mark(label, look);
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
    return label;
}
} // namespace

PartyCard::PartyCard(const Content &content, const QList<Action> &actions, std::function<void()> onTap,
                     QWidget *parent)
    : QFrame(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("partyCard"));
    setCursor(Qt::PointingHandCursor);
    AppStyle::mark(this, AppStyle::Card);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 12, 12);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *icon = new QLabel(content.icon);
    icon->setObjectName(QStringLiteral("partyIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(40, 40);
    AppStyle::mark(icon, AppStyle::PartyIcon);
    head->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(content.name);
    name->setObjectName(QStringLiteral("partyName"));
    AppStyle::mark(name, AppStyle::PartyName);
    texts->addWidget(name);
    QStringList details;
    // Blank parts are dropped so that no separator stands next to nothing: " Pune ", "" and
    // "Retail" become "Pune • Retail".
    for (const QString &part : content.details)
        if (!part.trimmed().isEmpty())
            details << part.trimmed();
    m_details = limitedLines(details.isEmpty() ? QStringLiteral("No extra details added")
                                               : details.join(QStringLiteral(" • ")),
                             3, AppStyle::PartyDetails);
    m_details->setObjectName(QStringLiteral("partyDetails"));
    texts->addWidget(m_details);
    head->addLayout(texts, 1);

    for (const Action &action : actions) {
        auto *button = new QToolButton;
        button->setObjectName(action.objectName);
        button->setText(action.glyph);
        button->setToolTip(action.tooltip);
        button->setFixedSize(36, 36);
        IconButton::mark(button);
        button->setCursor(Qt::PointingHandCursor);
        AppStyle::mark(button, AppStyle::PartyAction);
        // The callback is copied into the lambda because the list of actions may be gone by the
        // time of a click. An empty one makes the click do nothing.
        connect(button, &QToolButton::clicked, this, [run = action.run] {
            if (run)
                run();
        });
        head->addWidget(button, 0, Qt::AlignTop);
    }
    // The row's widgets were made without a parent; joining the card's layout makes them children
    // of the card, which then deletes them.
    column->addLayout(head);

    if (!content.tags.isEmpty()) {
        m_tags = limitedLines(content.tags.join(QStringLiteral("  •  ")), 2,
                              AppStyle::PartyTags);
        m_tags->setObjectName(QStringLiteral("partyTags"));
        column->addWidget(m_tags);
    }
}

QString PartyCard::detailsText() const
{
    return m_details->text();
}

QString PartyCard::tagsText() const
{
    // The label is never created for a card without tags, so the pointer may be null here.
    return m_tags ? m_tags->text() : QString();
}

void PartyCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position check lets a user cancel by dragging off the card.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QFrame::mouseReleaseEvent(event);
}
