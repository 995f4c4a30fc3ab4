/*
 * Sets up a push button of fixed height that grows no wider than its text needs.
 */
#include "SubtleAction.h"

#include "theme/AppStyle.h"
#include "theme/AppColors.h"

SubtleAction::SubtleAction(const QString &glyph, const QString &label, QWidget *parent)
    : QPushButton(glyph.isEmpty() ? label : glyph + QStringLiteral("  ") + label, parent)
{
    setObjectName(QStringLiteral("subtleAction"));
    // Assistive tools get the label without the glyph.
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(34);
    AppStyle::mark(this, AppStyle::Chip);
}
