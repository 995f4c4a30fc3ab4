#pragma once

#include <QCoroTask>

class QWidget;

// The "Voice to Invoice" action: dictate in the capture sheet, then check and save the invoice
// in the editor, which opens with the draft. Closing the sheet without a draft does nothing.
// Answers, once the editor has closed, whether it was opened.
namespace VoiceToInvoice {
QCoro::Task<bool> start(QWidget *context);
}
