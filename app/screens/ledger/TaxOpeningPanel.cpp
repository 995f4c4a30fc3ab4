/*
 * Shows the total of a tax side and the form for its opening amounts, without loading or saving
 * anything itself. Clicks leave as toggleRequested and saveRequested; the screen then reads the
 * fields through fieldText and returns its new state through present. The total, the opening line
 * and the toggle's text stay empty until the first call of present, which the screen makes at the
 * end of its constructor.
 */
#include "TaxOpeningPanel.h"

#include "screens/ledger/TaxAccountsSide.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/AppGlyphs.h"
#include "widgets/FormFields.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// In the order of side.accounts, since one index picks both the name and the account.
const QString fieldNames[3] = {QStringLiteral("openingCgstField"), QStringLiteral("openingSgstField"),
                               QStringLiteral("openingIgstField")};

// A glyph drawn as a button's icon, in the text colour.
QIcon glyphIcon(const QString &glyph)
{
    // With a ratio of 2, these 36 device pixels are 18 by 18 in the painter's units, hence the
    // rectangle below; the glyph stays sharp on dense displays.
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap holds undefined pixels, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(AppColors::darkText);
    painter.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

} // namespace

TaxOpeningPanel::TaxOpeningPanel(const TaxAccountsSide &side, QWidget *parent) : QFrame(parent), m_side(side)
{
    setObjectName(QStringLiteral("totalPanel"));
    AppStyle::mark(this, AppStyle::Card);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(8);
    column->addWidget(Text::label(side.totalLabel, 13, QFont::Medium, AppColors::mutedText, this,
                                  QStringLiteral("totalLabel")));
    m_total = Text::label(QString(), 28, QFont::Bold, AppColors::darkText, this, QStringLiteral("totalAmount"));
    column->addWidget(m_total);
    m_openingLine = Text::label(QString(), 13, QFont::Normal, AppColors::mutedText, this, QStringLiteral("openingLine"));
    m_openingLine->setWordWrap(true);
    column->addWidget(m_openingLine);

    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("openingToggleButton"));
    m_toggle->setMinimumHeight(42);
    AppStyle::mark(m_toggle, AppStyle::OutlinedButton);
    connect(m_toggle, &QPushButton::clicked, this, &TaxOpeningPanel::toggleRequested);
    column->addWidget(m_toggle);

    // The form: taken out of the layout as a whole while closed.
    QVBoxLayout *form = FormFields::addGroup(column, &m_form);
    m_form->setObjectName(QStringLiteral("openingForm"));
    form->setSpacing(8);
    form->addWidget(FormFields::note(side.formLine, QStringLiteral("openingFormLine")));
    for (int i = 0; i < 3; ++i) {
        auto *field = new QLineEdit(m_form);
        QHBoxLayout *row = FormFields::addRow(form, side.accounts[i].fieldLabel, field);
        // Added before the field so that the currency prefix stands to its left.
        row->addWidget(Text::label(QStringLiteral("Rs "), 14, QFont::Medium, AppColors::darkText, m_form));
        field->setObjectName(fieldNames[i]);
        field->setMinimumHeight(42);
        AppStyle::mark(field, AppStyle::Field);
        // Digits, one decimal point and grouping commas: no sign, as on a decimal keypad.
        NumberField::attach(field, side.accounts[i].fieldLabel, TypedNumber::Kind::Money);
        row->addWidget(field, 1);
        m_fields[i] = field;
    }
    m_save = new PrimaryButton(side.saveLabel, m_form);
    m_save->setObjectName(QStringLiteral("openingSaveButton"));
    m_save->setOnPressed([this] { emit saveRequested(); });
    form->addWidget(m_save);
}

// Applies the whole state on each call but leaves the field texts alone, so a refresh during
// typing loses nothing.
void TaxOpeningPanel::present(const QString &total, bool hasOpening, bool editorOpen, bool saving)
{
    m_total->setText(total);
    m_openingLine->setText(hasOpening ? m_side.withOpening : m_side.withoutOpening);
    // Once an opening entry exists the toggle goes away. The form follows editorOpen alone, so
    // after a save the screen clears that flag as well as setting hasOpening.
    m_toggle->setVisible(!hasOpening);
    m_toggle->setText(editorOpen ? m_side.closeForm : m_side.openForm);
    m_toggle->setIcon(glyphIcon(editorOpen ? AppGlyphs::close : QStringLiteral("\u270E")));
    m_form->setVisible(editorOpen);
    m_save->setLoading(saving);
}

// The index is not checked: it has to be 0, 1 or 2, for CGST, SGST and IGST.
QString TaxOpeningPanel::fieldText(int account) const
{
    return m_fields[account]->text();
}

void TaxOpeningPanel::setFieldText(int account, const QString &text)
{
    m_fields[account]->setText(text);
}
