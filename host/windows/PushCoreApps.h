#pragma once

#include "PushCoreRecords.h"

#include <vector>

// The push platform's core as the Windows host serves it on its channel: it keeps the apps
// that the application initialises and answers as the Linux host's core does, call for call.
//   "initializeCore" -> the list of apps set up so far;
//   "initializeApp" ([app name, options]) -> the app, set up once; again with the same
//   options it answers the app already there, with other options "duplicate-app".
// Nothing else of the push platform is served (no messages, no device tokens).
class PushCoreApps {
public:
    // The answer to one call's bytes; empty when the method is not the core's.
    ChannelBytes answer(const ChannelBytes &call);

private:
    ChannelBytes initializeCore() const;
    ChannelBytes initializeApp(const ChannelValue &arguments);

    std::vector<PushCoreAppRecord> m_apps;
};
