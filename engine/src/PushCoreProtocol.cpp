/*
 * Gives out one shared method codec that encodes its values through PushCoreMessageCodec.
 */
#include "engine/PushCoreProtocol.h"

const StandardMethodCodec &pushCoreMethodCodec()
{
    static const StandardMethodCodec codec(PushCoreMessageCodec::instance());
    return codec;
}
