/*
 * Serves encoded method calls from an in-memory list of apps. Each call is decoded, sent on by
 * method name and answered with encoded bytes; bad input becomes an encoded error instead of an
 * exception. Successful initializeApp calls add to the list that initializeCore reports.
 */
#include "PushCoreApps.h"

#include "engine/PushCoreChannel.h"

namespace {

const PushCoreCodec &codec()
{
    return PushCoreCodec::instance();
}

} // namespace

ChannelBytes PushCoreApps::answer(const ChannelBytes &call)
{
    ChannelMethodCall decoded;
    try {
        // Records inside the arguments are checked during decoding too, so one refused by
        // PushCoreCodec::makeRecord also ends as "bad-call".
        decoded = codec().decodeMethodCall(call);
    } catch (const ChannelCodecError &e) {
        return codec().encodeError("bad-call", e.what());
    }
    if (decoded.method == "initializeCore")
        return initializeCore();
    if (decoded.method == "initializeApp")
        return initializeApp(decoded.arguments);
    // Empty bytes mean "not served", which differs from a success that carries null.
    return {};
}

ChannelBytes PushCoreApps::initializeCore() const
{
    ChannelList apps;
    for (const PushCoreAppRecord &app : m_apps)
        apps.push_back(app.toRecord());
    return codec().encodeSuccess(apps);
}

ChannelBytes PushCoreApps::initializeApp(const ChannelValue &arguments)
{
    const ChannelList *args = arguments.as<ChannelList>();
    // The size is checked before indexing, and a wrong type gives null as well: a list with only a
    // name leaves both pointers null and gets "argument-error". Elements after the second are
    // ignored.
    const std::string *name = args && args->size() >= 2 ? (*args)[0].as<std::string>() : nullptr;
    const ChannelRecord *fields = args && args->size() >= 2 ? (*args)[1].as<ChannelRecord>() : nullptr;
    if (!name || !fields || fields->type != kPushCoreOptionsType)
        return codec().encodeError("argument-error", "initializeApp takes an app name and its options");
    const PushCoreOptionsRecord options = PushCoreOptionsRecord::fromRecord(*fields);
    // fromRecord turns missing or non-text fields into "", so this test catches those as well.
    if (name->empty() || options.apiKey.empty() || options.appId.empty() || options.projectId.empty())
        return codec().encodeError("invalid-options",
                                   "An app needs a name, an API key, an application id and a project id");
    for (const PushCoreAppRecord &app : m_apps) {
        if (app.name != *name)
            continue;
        // Initialising an app again with the same options answers the app already there.
        if (app.options == options)
            return codec().encodeSuccess(app.toRecord());
        return codec().encodeError("duplicate-app", "An app named \"" + *name + "\" already exists with other options");
    }
    // Reached only when no app has this name, which keeps names unique in the list.
    m_apps.push_back({*name, options, false, {}});
    return codec().encodeSuccess(m_apps.back().toRecord());
}
