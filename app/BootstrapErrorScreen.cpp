#include "BootstrapErrorScreen.h"

#include "theme/AppColors.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel *text(const QString &content, int pixelSize, const QColor &color, bool bold, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(color.name()));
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
    card->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px solid %1; border-radius: 12px; }")
                            .arg(AppColors::border.name()));

    auto *title = text(QStringLiteral("Unable to load your business workspace"), 20, AppColors::darkText, true, card);
    title->setObjectName(QStringLiteral("bootstrapErrorTitle"));
    auto *explanation = text(QStringLiteral("The app could not restore your business context from the server. "
                                            "Your login is valid, but workspace bootstrap failed."),
                             14, AppColors::mutedText, false, card);
    explanation->setObjectName(QStringLiteral("bootstrapErrorExplanation"));
    auto *error = text(errorText, 12, AppColors::error, false, card);
    error->setObjectName(QStringLiteral("bootstrapErrorText"));

    auto *retry = new QPushButton(QStringLiteral("Retry"), card);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setProperty("primary", true);
    retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                        " padding: 10px 16px; }")
                             .arg(AppColors::brand.name()));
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
    row->addWidget(card, 100);
    row->addStretch(1);
    outer->addStretch();
    outer->addLayout(row);
    outer->addStretch();
}
