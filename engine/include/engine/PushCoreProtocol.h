#pragma once

#include "engine/PushCoreAppInfo.h"
#include "engine/PushCoreChannel.h"
#include "engine/PushCoreMessageCodec.h"
#include "engine/PushCoreOptions.h"
#include "engine/StandardMethodCodec.h"

// The push platform's core, served by the host's push-core plugin. Start-up asks, in order:
//   "initializeCore" (no arguments) -> list of PushCoreAppInfo already set up;
//   "initializeApp" ([app name, PushCoreOptions]) -> PushCoreAppInfo,
// the second only when the first lists no app named kPushCoreDefaultAppName.

// The method codec of the push core's channel (PushCoreMessageCodec inside).
const StandardMethodCodec &pushCoreMethodCodec();
