#pragma once

#include "ChannelCodec.h"

#include <string>

// The push platform's options of the build, as the application sends them: on the channel a
// record of type 128 with the fields in this order.
struct PushCoreOptionsRecord {
    std::string apiKey;
    std::string appId;
    std::string messagingSenderId;
    std::string projectId;
    std::string authDomain;
    std::string storageBucket;

    // A field that is not a text reads as "".
    static PushCoreOptionsRecord fromRecord(const ChannelRecord &record);
    // The first four are required by the platform; the others travel as null when empty.
    ChannelRecord toRecord() const;
    bool operator==(const PushCoreOptionsRecord &) const = default;
};

// The core's answer for one app it has set up: a record of type 129 with the fields in this
// order.
struct PushCoreAppRecord {
    std::string name;
    PushCoreOptionsRecord options;
    bool automaticDataCollectionEnabled = false;
    ChannelMap pluginConstants;

    static PushCoreAppRecord fromRecord(const ChannelRecord &record);
    ChannelRecord toRecord() const;
    bool operator==(const PushCoreAppRecord &) const = default;
};

// The standard codec with the push core's two record types.
class PushCoreCodec : public ChannelCodec {
public:
    PushCoreCodec();
    static const PushCoreCodec &instance();

protected:
    ChannelRecord makeRecord(std::uint8_t type, ChannelValue fields) const override;
};
