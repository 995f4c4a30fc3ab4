#pragma once

// The push core's channel as both hosts serve it. No Qt here: the Windows host, built without
// Qt, answers on the same channel with the same record types.
constexpr const char *kPushCoreChannel = "zentu/push_core";
constexpr const char *kPushCoreDefaultAppName = "[DEFAULT]";
// The codec's own type bytes of the two records (each a list of its fields).
constexpr unsigned char kPushCoreOptionsType = 128;
constexpr unsigned char kPushCoreAppInfoType = 129;
