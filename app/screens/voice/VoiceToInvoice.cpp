/*
 * Chains the capture sheet and the invoice editor in one coroutine: a missing draft ends it with
 * false, otherwise the draft goes to the editor and its closing yields true.
 */
#include "screens/voice/VoiceToInvoice.h"

#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/voice/VoiceInvoiceCaptureSheet.h"
#include "widgets/Navigator.h"

QCoro::Task<bool> VoiceToInvoice::start(QWidget *context)
{
    auto capturing = VoiceInvoiceCaptureSheet::open(context);
    const std::optional<VoiceInvoiceDraft> draft = co_await std::move(capturing);
    if (!draft)
        co_return false;
    CreateInvoiceArgs args;
    args.voiceDraft = *draft;
    auto editing = Navigator::push(new CreateInvoiceScreen(args));
    co_await std::move(editing);
    co_return true;
}
