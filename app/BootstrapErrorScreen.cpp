/*
 * Builds a centred card with a heading, a fixed explanation, the caller's error text and a Retry
 * button, all in the constructor. The screen loads nothing itself: a click runs the callback it
 * was given, and the owner decides which page follows.
 */
#include "BootstrapErrorScreen.h"

#include "theme/AppColors.h"
#include "theme/AppStyle.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Wrapping lets a long error grow downwards instead of widening the card, and mouse selection lets
// the user copy it. font() gives a copy, so the changed font has to be set back on the label.
QLabel *text(const QString &content, int pixelSize, AppStyle::Look look, bool bold, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    AppStyle::mark(label, look);
    return label;
}
} // namespace

BootstrapErrorScreen::BootstrapErrorScreen(const QString &errorText, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BootstrapErrorScreen"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, AppColors::background);
    setPalette(background);

    auto *card = new QFrame(this);
    card->setProperty("card", true);
    card->setMaximumWidth(420);

    auto *title = text(QStringLiteral("Unable to load your business workspace"), 20, AppStyle::Text, true, card);
    title->setObjectName(QStringLiteral("bootstrapErrorTitle"));
    auto *explanation = text(QStringLiteral("The app could not restore your business context from the server. "
                                            "Your login is valid, but workspace bootstrap failed."),
                             14, AppStyle::Muted, false, card);
    explanation->setObjectName(QStringLiteral("bootstrapErrorExplanation"));
    auto *error = text(errorText, 12, AppStyle::ErrorText, false, card);
    error->setObjectName(QStringLiteral("bootstrapErrorText"));

    auto *retry = new QPushButton(QStringLiteral("Retry"), card);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setProperty("primary", true);
    // Calling an empty std::function would throw, hence the test. The callback may replace this
    // screen, so nothing follows it here.
    connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->setSpacing(12);
    cardLayout->addWidget(title);
    cardLayout->addWidget(explanation);
    cardLayout->addWidget(error);
    cardLayout->addSpacing(8);
    cardLayout->addWidget(retry);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The card gets 100 of 102 parts of the row until it reaches its maximum of 420; the two
    // stretches then share the rest and centre it. In a window 1000 wide the margins leave 952, so
    // about 266 stay free on either side.
    row->addWidget(card, 100);
    row->addStretch(1);
    outer->addStretch();
    outer->addLayout(row);
    outer->addStretch();
}
