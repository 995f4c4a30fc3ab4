/*
 * Puts a notice under a top bar and asks for the code to be typed elsewhere; the page has no input
 * of its own, and the bar's callback pops it without a value.
 */
#include "BarcodeScannerScreen.h"

#include "theme/AppStyle.h"
#include "widgets/UiParts.h"
#include "widgets/Navigator.h"

#include <QLabel>
#include <QVBoxLayout>

BarcodeScannerScreen::BarcodeScannerScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("barcodeScannerScreen"));
    AppStyle::mark(this, AppStyle::Page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(UiParts::appBar(this, QStringLiteral("Scan Barcode / QR"), [this] { Navigator::pop(this); }));
    // Together with the stretch after the text, this keeps the notice in the vertical middle.
    layout->addStretch();
    QLabel *text = UiParts::text(
        QStringLiteral("Camera scanning is not available in the desktop app. Enter the barcode or QR value manually."),
        this, 12);
    text->setObjectName(QStringLiteral("scannerText"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch();
}
