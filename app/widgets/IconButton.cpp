#include "IconButton.h"

#include "theme/AppColors.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

QPushButton *IconButton::glyphButton(const QString &glyph, const QString &name, const QString &tooltip, int size,
                                     QWidget *parent)
{
    auto *button = new QPushButton(glyph, parent);
    button->setObjectName(name);
    if (!tooltip.isEmpty())
        button->setToolTip(tooltip);
    button->setFixedSize(size, size);
    mark(button);
    return button;
}

void IconButton::makeTitleAction(QAbstractButton *button, const QString &glyph, const QString &name,
                                 const QString &tooltip)
{
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    mark(button);
    const QString type = QLatin1String(button->metaObject()->className());
    button->setStyleSheet(QStringLiteral("%1 { border: none; background: transparent; font-size: 20px; color: %2; }"
                                         "%1:hover { background: %3; border-radius: 20px; }"
                                         "%1:disabled { color: %4; }")
                              .arg(type, AppColors::darkText.name(), AppColors::chip.name(), AppColors::mutedText.name()));
}

void IconButton::makeSheetClose(QAbstractButton *button)
{
    button->setText(QStringLiteral("✕"));
    button->setObjectName(QStringLiteral("closeButton"));
    button->setFixedSize(36, 36);
    mark(button);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #DED9D3; border-radius: 18px; background: #FFFFFF; }"));
}

void IconButton::attachMenu(QToolButton *button, QMenu *menu)
{
    button->setPopupMode(QToolButton::DelayedPopup);
    button->setMenu(menu);
    QObject::connect(button, &QToolButton::clicked, button, &QToolButton::showMenu);
}
