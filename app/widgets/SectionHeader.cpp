/*
 * Sets the label's look once, in the constructor; the 16 is a pixel size, so it does not scale as
 * points would.
 */
#include "SectionHeader.h"

#include "theme/AppColors.h"

SectionHeader::SectionHeader(const QString &title, QWidget *parent) : QLabel(title, parent)
{
    setObjectName(QStringLiteral("sectionHeader"));
    QFont bold = font();
    bold.setPixelSize(16);
    bold.setBold(true);
    setFont(bold);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, AppColors::darkText);
    setPalette(colours);
}
