/*
 * Lays the bar out once, in the constructor: breadcrumb on the left, a stretch, then the invoice
 * button, business pill and user square on the right. Role, section visibility and email are read
 * at that moment and the labels have no setters, so a change in them shows only in a newly made
 * bar. The button paints itself and, on a click, puts an invoice editor on the Navigator.
 */
#include "DesktopTitlebar.h"

#include "screens/invoices/CreateInvoiceScreen.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/InitialSquare.h"
#include "widgets/Navigator.h"
#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// The brown gradient square of the business and the user (the sheet draws it by its name).
QLabel *brownSquare(const QString &initial, int size, QWidget *parent, const QString &objectName)
{
    return initialSquare(initial, size, parent, objectName);
}
} // namespace

DesktopTitlebar::DesktopTitlebar(const QString &title, const QString &businessName, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DesktopTitlebar"));
    // Without this attribute a QWidget subclass does not paint the background a style sheet gives
    // it.
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);

    row->addWidget(Text::label(AppGlyphs::office, 15, QFont::Normal, AppColors::mutedText, this));
    row->addWidget(Text::label(QStringLiteral("Zentu"), 14, QFont::Normal, AppColors::mutedText, this));
    row->addWidget(Text::label(AppGlyphs::chevronRight, 16, QFont::Normal, AppColors::mutedText, this));
    row->addWidget(Text::label(title, 15, QFont::DemiBold, AppColors::darkText, this, QStringLiteral("breadcrumbTitle")));
    row->addStretch();

    // Both tests must hold: a user who is not an owner gets no button, even when Billing is
    // visible to them.
    if (TeamService::isOwner() && TeamService::isSectionVisible(QStringLiteral("Billing"))) {
        row->addWidget(new NewInvoiceButton(this));
        // The layout already leaves its spacing of 8 between two widgets, so a spacer of 14 - 8 =
        // 6 makes the gap 14.
        row->addSpacing(14 - row->spacing());
    }
    // "acme" gives "A" and an empty name gives "B". The user square below shows this same letter,
    // so it is needed even when no pill is made.
    const QString initial = businessName.isEmpty() ? QStringLiteral("B") : businessName.left(1).toUpper();
    if (!businessName.isEmpty()) {
        auto *pill = new QWidget(this);
        pill->setObjectName(QStringLiteral("businessPill"));
        pill->setAttribute(Qt::WA_StyledBackground, true);
        pill->setFixedHeight(32);
        auto *pillRow = new QHBoxLayout(pill);
        pillRow->setContentsMargins(4, 4, 12, 4);
        pillRow->setSpacing(8);
        pillRow->addWidget(brownSquare(initial, 22, pill, QStringLiteral("businessPillInitial")));
        auto *name = Text::label(QString(), 13, QFont::DemiBold, AppColors::darkText, pill, QStringLiteral("businessPillName"));
        // The label starts empty because the cut must be measured in its own font. A name wider
        // than 160 pixels ends in an ellipsis, and the tooltip keeps it whole.
        name->setText(name->fontMetrics().elidedText(businessName, Qt::ElideRight, 160));
        name->setToolTip(businessName);
        name->setMaximumWidth(160);
        pillRow->addWidget(name);
        row->addWidget(pill);
        row->addSpacing(4);
    }
    auto *user = brownSquare(initial, 34, this, QStringLiteral("userSquare"));
    user->setToolTip(SupabaseAuthService::email().value_or(QString()));
    row->addWidget(user);
}

NewInvoiceButton::NewInvoiceButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("newInvoiceButton"));
    setText(QStringLiteral("+  New Invoice"));
    setAccessibleName(QStringLiteral("New Invoice"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    // Makes Qt repaint the button when the pointer enters or leaves; paintEvent picks its colours
    // by underMouse().
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &NewInvoiceButton::press);
}

void NewInvoiceButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 132 by 36 the box ends at y = 34, so the hover shadow, moved down by 1.5, ends at 35.5
    // and is not clipped.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    const bool hovered = underMouse();
    if (hovered) {
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, 1.5), 10, 10);
        painter.fillPath(shadow, AppColors::brandHalo);
    }
    painter.fillPath(shape, hovered ? AppColors::brand.darker(118) : AppColors::brand);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(AppColors::onBrand);
    painter.drawText(box, Qt::AlignCenter, text());
    // The style draws nothing here, so keyboard focus is visible only through this dotted ring.
    if (hasFocus()) {
        painter.setPen(QPen(AppColors::onBrand, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), 8, 8);
    }
}

void NewInvoiceButton::press()
{
    Navigator::push(new CreateInvoiceScreen); // result not used: nothing here lists invoices
}
