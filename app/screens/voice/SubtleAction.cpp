#include "SubtleAction.h"

#include "theme/AppColors.h"

SubtleAction::SubtleAction(const QString &glyph, const QString &label, QWidget *parent)
    : QPushButton(glyph.isEmpty() ? label : glyph + QStringLiteral("  ") + label, parent)
{
    setObjectName(QStringLiteral("subtleAction"));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(34);
    setStyleSheet(QStringLiteral("SubtleAction { background: %1; color: %2; border: 1px solid %1; border-radius: 17px;"
                                 " padding: 0px 14px; font-size: 13px; font-weight: 600; }"
                                 "SubtleAction:hover { border-color: %3; }"
                                 "SubtleAction:disabled { color: %4; }")
                      .arg(AppColors::chip.name(), AppColors::brand.name(), AppColors::border.name(),
                           AppColors::mutedText.name()));
}
