/*
 * Connects the push core to its channel. Registration hands the engine a new PushCoreApps as the
 * handler's user data; each message comes back with that pointer, is answered and replied to at
 * once, and the release callback deletes the object.
 */
#include "PushCorePlugin.h"

#include "EngineLibrary.h"
#include "PushCoreApps.h"

#include "engine/PushCoreChannel.h"

namespace {

void answerCall(const uint8_t *message, size_t size, ZentuMessageReply *reply, void *core)
{
    // A method the core does not serve still gets a reply, of size 0.
    const ChannelBytes answer = static_cast<PushCoreApps *>(core)->answer(ChannelBytes(message, message + size));
    EngineLibrary::instance()->api.zentu_message_reply_send(reply, answer.data(), answer.size());
}

void releaseCore(void *core)
{
    delete static_cast<PushCoreApps *>(core);
}

} // namespace

void PushCorePluginRegister(ZentuPluginRegistrar *registrar)
{
    const EngineLibrary *engine = EngineLibrary::instance();
    if (!engine)
        return;
    // The engine owns the core from here: one per running engine, released when it stops.
    engine->api.zentu_registrar_set_message_handler(registrar, kPushCoreChannel, &answerCall, new PushCoreApps,
                                                    &releaseCore);
}
