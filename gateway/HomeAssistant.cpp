/*
 * Builds the two discovery messages of one reader as topic and JSON text; sending them is left to
 * the caller. Both payloads carry the same device object, made once by deviceJson, so Home
 * Assistant groups them under one device.
 */
#include "gateway/HomeAssistant.h"

#include "core/JsonText.h"

namespace {
std::string deviceJson(const std::string &clientId, const std::string &reader)
{
    // The identifiers list is put in without escaping, so both ids must be free of quotes and
    // backslashes, as ids that pass IsValidReaderId() are.
    return JsonText()
        .raw("identifiers", "[\"korvan_" + clientId + "_" + reader + "\"]")
        .field("name", "RFID reader " + reader)
        .field("manufacturer", "Korvan")
        .field("via_device", "korvan_" + clientId)
        .close();
}
} // namespace

std::vector<DiscoveryMessage> HomeAssistantDiscovery(const Topics &topics, const std::string &clientId,
                                                     const std::string &reader)
{
    // For client korvan-gw-1 and reader dock this is korvan_korvan-gw-1_dock. Changing its form
    // would make Home Assistant see new entities.
    const std::string objectId = "korvan_" + clientId + "_" + reader;
    const std::string device = deviceJson(clientId, reader);
    // The template gives an empty text for events other than "arrived".
    const std::string scanner =
        JsonText()
            .field("topic", topics.events(reader))
            .field("value_template", "{% if value_json.event == 'arrived' %}{{ value_json.epc }}{% endif %}")
            .raw("device", device)
            .close();
    // The availability template takes the state out of the status JSON first; "online" and
    // "offline" are compared with that result.
    const std::string sensor = JsonText()
                                   .field("name", "Tags per second")
                                   .field("unique_id", objectId + "_tags_per_s")
                                   .field("state_topic", topics.health(reader))
                                   .field("value_template", "{{ value_json.tags_per_s }}")
                                   .field("unit_of_measurement", "tags/s")
                                   .field("state_class", "measurement")
                                   .field("availability_topic", topics.gatewayStatus())
                                   .field("availability_template", "{{ value_json.state }}")
                                   .field("payload_available", "online")
                                   .field("payload_not_available", "offline")
                                   .raw("device", device)
                                   .close();
    return {{"homeassistant/tag/" + objectId + "/config", scanner},
            {"homeassistant/sensor/" + objectId + "_tags_per_s/config", sensor}};
}
