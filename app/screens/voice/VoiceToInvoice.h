#pragma once

#include <QCoroTask>

class QWidget;

// The "Voice to Invoice" action: dictate in the capture sheet, then check and save the invoice
// in the editor, which opens with the draft. Closing the sheet without a draft does nothing.
namespace VoiceToInvoice {
QCoro::Task<void> start(QWidget *context);
}
