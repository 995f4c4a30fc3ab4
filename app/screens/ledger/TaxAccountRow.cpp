/*
 * Builds a tappable row for one tax account, laid out from left to right as glyph, texts, balance
 * and chevron. Everything but the balance is fixed at construction; the owning screen fills that
 * in through setBalance after each refresh.
 */
#include "TaxAccountRow.h"

#include "screens/ledger/TaxAccountsSide.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/InitialSquare.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TaxAccountRow::TaxAccountRow(const TaxAccount &account, std::function<void()> onTap, QWidget *parent)
    : TapFrame(std::move(onTap), parent)
{
    // The account type in the name tells the three rows of a screen apart, while their inner
    // labels share the same names.
    setObjectName(QStringLiteral("taxRow_") + account.type);
    AppStyle::mark(this, AppStyle::TapCard);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    QLabel *glyph = initialSquare(AppGlyphs::percent, 40, this, QStringLiteral("taxRowIcon"), account.accent);
    AppStyle::mark(glyph, AppStyle::LedgerAccountGlyph);
    AppStyle::setState(glyph, "tone", account.tone);
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Text::label(account.title, 15, QFont::DemiBold, AppColors::darkText, this, QStringLiteral("taxRowTitle")));
    texts->addWidget(Text::label(account.subtitle, 12, QFont::Normal, AppColors::mutedText, this,
                                 QStringLiteral("taxRowSubtitle")));
    // The texts take all spare width, which keeps the balance and chevron at the right edge.
    row->addLayout(texts, 1);
    m_balance = Text::label(QString(), 15, QFont::Bold, account.accent, this, QStringLiteral("taxRowBalance"));
    row->addWidget(m_balance);
    row->addWidget(Text::label(AppGlyphs::chevronRight, 20, QFont::Normal, AppColors::mutedText, this));
}

void TaxAccountRow::setBalance(const QString &money)
{
    m_balance->setText(money);
}
