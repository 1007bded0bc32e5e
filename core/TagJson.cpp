/*
 * Builds one tag read's JSON object, adding the optional fields only when they have a value, so a
 * missing key means not known.
 */
#include "core/TagJson.h"

#include <cstdio>

#include "core/HexText.h"
#include "core/JsonText.h"
#include "core/UtcTime.h"
#include "epc/Decode.h"

std::string TagJson(const TagRead &read)
{
    JsonText json;
    json.field("epc", BytesToHex(read.epc.data(), static_cast<int>(read.epc.size())))
        .field("antenna", read.antenna)
        .field("rssi", read.rssiDbm)
        .field("count", static_cast<long long>(read.seenCount))
        .field("first_seen", IsoTimeUtc(read.firstSeenUs))
        .field("last_seen", IsoTimeUtc(read.lastSeenUs));
    if (read.pc) {
        // Four hex digits and the closing zero: a PC of 0x3000 becomes "3000", and 0x0800 keeps
        // its leading zero.
        char pc[5];
        std::snprintf(pc, sizeof pc, "%04X", *read.pc);
        json.field("pc", pc);
    }
    if (read.channel)
        json.field("channel", *read.channel);
    const std::string identity = korvan::epc::identityUri(korvan::epc::decodeEpc(read.epc, read.pc));
    if (!identity.empty())
        json.field("identity", identity);
    return json.close();
}
