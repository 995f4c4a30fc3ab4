/*
 * Plays the application's start-up conversation with the push core. StartPushCore sends
 * "initializeCore", and only the callback for that answer decides whether "initializeApp" follows,
 * so the two requests never overlap. Each answer passes through resultOf, which turns an unserved
 * channel, an error answer and undecodable bytes alike into a log line and no value. Failures
 * therefore end the start-up through `done`, just as success does.
 */
#include "StandInStartup.h"

#include "PushCoreRecords.h"
#include "StandInEngine.h"
#include "StandInLog.h"

#include "engine/PushCoreChannel.h"

#include <optional>

namespace {

// The options of a build, as the application holds them (no storage bucket).
PushCoreOptionsRecord buildOptions()
{
    return {"AIzaStandInKey", "1:42:windows:standin", "42", "zentu-standin", "zentu-standin.localhost", ""};
}

// Writes the options on one line in a fixed order that tests compare word for word. Of the plugin
// constants only the count is given.
std::string describe(const PushCoreAppRecord &app)
{
    const PushCoreOptionsRecord &o = app.options;
    return "name=" + app.name + " apiKey=" + o.apiKey + " appId=" + o.appId + " messagingSenderId=" +
           o.messagingSenderId + " projectId=" + o.projectId + " authDomain=" + o.authDomain +
           " storageBucket=" + o.storageBucket + " dataCollection=" + (app.automaticDataCollectionEnabled ? "1" : "0") +
           " constants=" + std::to_string(app.pluginConstants.size());
}

// The answer's result, or nothing after noting why there is none.
std::optional<ChannelValue> resultOf(const std::string &method, const ChannelBytes &answer)
{
    // An empty answer means that nobody serves the channel, which is noted apart from an answer
    // that fails to decode.
    if (answer.empty()) {
        StandInLog::line("push core " + method + " not served");
        return std::nullopt;
    }
    try {
        ChannelMethodAnswer decoded = PushCoreCodec::instance().decodeAnswer(answer);
        if (decoded.ok)
            return decoded.result;
        // The error's message may be something other than a string; the code is then logged with
        // nothing after it.
        const std::string *message = decoded.message.as<std::string>();
        StandInLog::line("push core " + method + " error " + decoded.code + " " + (message ? *message : ""));
    } catch (const ChannelCodecError &e) {
        StandInLog::line("push core " + method + " bad answer " + e.what());
    }
    return std::nullopt;
}

std::optional<PushCoreAppRecord> appOf(const ChannelValue &value)
{
    // The type is checked before fromRecord, so a record of another kind counts as no app.
    const ChannelRecord *record = value.as<ChannelRecord>();
    if (!record || record->type != kPushCoreAppInfoType)
        return std::nullopt;
    return PushCoreAppRecord::fromRecord(*record);
}

void send(ZentuViewController *controller, const std::string &method, const ChannelValue &arguments,
          AnswerCallback onAnswer)
{
    SendToHost(controller, kPushCoreChannel, PushCoreCodec::instance().encodeMethodCall({method, arguments}),
               std::move(onAnswer));
}

} // namespace

void StartPushCore(ZentuViewController *controller, void (*done)(ZentuViewController *controller))
{
    // `done` is captured by value because the answer comes through the message loop, after this
    // function has returned.
    send(controller, "initializeCore", {}, [done](ZentuViewController *sent, const ChannelBytes &answer) {
        const std::optional<ChannelValue> result = resultOf("initializeCore", answer);
        // `apps` points into `result`, which has to stay alive until the loop below is finished.
        const ChannelList *apps = result ? result->as<ChannelList>() : nullptr;
        if (!apps) {
            // A missing result was already logged by resultOf, so only an answer of the wrong kind
            // is noted here.
            if (result)
                StandInLog::line("push core initializeCore answered no list");
            done(sent);
            return;
        }
        StandInLog::line("push core initializeCore ok apps=" + std::to_string(apps->size()));
        for (const ChannelValue &app : *apps) {
            if (const auto known = appOf(app); known && known->name == kPushCoreDefaultAppName) {
                done(sent);
                return;
            }
        }
        const ChannelList arguments{kPushCoreDefaultAppName, buildOptions().toRecord()};
        send(sent, "initializeApp", arguments, [done](ZentuViewController *again, const ChannelBytes &appAnswer) {
            if (const std::optional<ChannelValue> app = resultOf("initializeApp", appAnswer)) {
                const std::optional<PushCoreAppRecord> record = appOf(*app);
                StandInLog::line(record ? "push core initializeApp ok " + describe(*record)
                                        : std::string("push core initializeApp answered no app"));
            }
            // Runs whether or not the app was made, so a failed "initializeApp" does not hold up
            // the caller.
            done(again);
        });
    });
}
