/*
 * Builds a rounded box tinted with the error colour, with a warning sign at the top left and
 * word-wrapped error text beside it. The text label is kept so that the message can be replaced
 * and read back in place.
 */
#include "ErrorBanner.h"

#include "theme/AppColors.h"
#include "widgets/Text.h"

#include <QHBoxLayout>

namespace {
// Takes the colour by value, so the palette's own colour keeps its alpha. Opacity 0.08 comes out
// as 20 on the 0 to 255 scale.
QString rgba(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}
} // namespace

ErrorBanner::ErrorBanner(const QString &text, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("errorBanner"));
    // The object name in the selector keeps the border off the child labels, which are QFrames
    // too.
    setStyleSheet(QStringLiteral("#errorBanner { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(rgba(AppColors::error, 0.08), rgba(AppColors::error, 0.3)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // A warning sign (U+26A0), in the bundled symbol fonts.
    row->addWidget(Text::label(QStringLiteral("\u26A0"), 15, QFont::Normal, AppColors::error, this), 0, Qt::AlignTop);
    m_text = Text::label(text, 13, QFont::Normal, AppColors::error, this, QStringLiteral("errorBannerText"));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

void ErrorBanner::setText(const QString &text)
{
    m_text->setText(text);
}

QString ErrorBanner::text() const
{
    return m_text->text();
}
