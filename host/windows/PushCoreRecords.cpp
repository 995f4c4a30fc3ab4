/*
 * Converts push core options and apps between plain structs and the codec's records, where a field
 * is known only by its position. Reading is lenient, with absent or wrongly typed fields falling
 * back to defaults, while the codec's makeRecord is stricter and refuses malformed records during
 * decoding. The order of fields in each toRecord must match the indexes in its fromRecord.
 */
#include "PushCoreRecords.h"

#include "engine/PushCoreChannel.h"

namespace {

// An index past the end, a null and a value of another type all give "", so callers cannot tell
// them apart.
std::string textAt(const ChannelList &fields, std::size_t index)
{
    const std::string *text = index < fields.size() ? fields[index].as<std::string>() : nullptr;
    return text ? *text : std::string();
}

// Reading reverses this: "" is written as null, and textAt turns null back into "".
ChannelValue textOrNull(const std::string &text)
{
    return text.empty() ? ChannelValue() : ChannelValue(text);
}

} // namespace

PushCoreOptionsRecord PushCoreOptionsRecord::fromRecord(const ChannelRecord &record)
{
    const ChannelList &f = record.fields;
    return {textAt(f, 0), textAt(f, 1), textAt(f, 2), textAt(f, 3), textAt(f, 4), textAt(f, 5)};
}

ChannelRecord PushCoreOptionsRecord::toRecord() const
{
    return {kPushCoreOptionsType,
            {apiKey, appId, messagingSenderId, projectId, textOrNull(authDomain), textOrNull(storageBucket)}};
}

PushCoreAppRecord PushCoreAppRecord::fromRecord(const ChannelRecord &record)
{
    const ChannelList &f = record.fields;
    // Starts from the struct's defaults; each field below replaces one only when it is present
    // with the expected type.
    PushCoreAppRecord app;
    app.name = textAt(f, 0);
    if (const auto *options = f.size() > 1 ? f[1].as<ChannelRecord>() : nullptr)
        app.options = PushCoreOptionsRecord::fromRecord(*options);
    if (const bool *enabled = f.size() > 2 ? f[2].as<bool>() : nullptr)
        app.automaticDataCollectionEnabled = *enabled;
    if (const auto *constants = f.size() > 3 ? f[3].as<ChannelMap>() : nullptr)
        app.pluginConstants = *constants;
    return app;
}

ChannelRecord PushCoreAppRecord::toRecord() const
{
    return {kPushCoreAppInfoType, {name, options.toRecord(), automaticDataCollectionEnabled, pluginConstants}};
}

PushCoreCodec::PushCoreCodec() : ChannelCodec({kPushCoreOptionsType, kPushCoreAppInfoType}) {}

const PushCoreCodec &PushCoreCodec::instance()
{
    // Built once, on first use, and shared by all callers; it is const and holds no state between
    // calls.
    static const PushCoreCodec codec;
    return codec;
}

ChannelRecord PushCoreCodec::makeRecord(std::uint8_t type, ChannelValue fields) const
{
    auto *list = std::get_if<ChannelList>(&fields.data);
    if (!list)
        throw ChannelCodecError("push core record without its fields");
    // An app record must hold an options record in second place: a list with just a name is
    // refused here. The options' own fields are not checked.
    if (type == kPushCoreAppInfoType) {
        const ChannelRecord *options = list->size() >= 2 ? (*list)[1].as<ChannelRecord>() : nullptr;
        if (!options || options->type != kPushCoreOptionsType)
            throw ChannelCodecError("push core app answer without its options");
    }
    // The list is moved out of the by-value parameter, so the fields are not copied.
    return {type, std::move(*list)};
}
