#pragma once

// A change made elsewhere reaches a screen only once the server has joined the channels that
// follow its tables; a test that makes one waits for that first.
#include "WidgetTest.h"
#include "services/core/RealtimeService.h"

// Whether at least `channels` channels are open and the server joined every open one in time.
inline bool channelsJoined(qsizetype channels, int timeoutMs = 15000)
{
    return waitUntil([channels] {
        const QList<QString> open = RealtimeService::openChannelKeys();
        return open.size() >= channels && RealtimeService::joinedChannelKeys().size() == open.size();
    }, timeoutMs);
}
