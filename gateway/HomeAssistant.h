#pragma once
#include <string>
#include <vector>

#include "gateway/Topics.h"

// Home Assistant's MQTT discovery for one reader: a tag scanner fed by the
// EPCs of "arrived" events and a sensor of tags per second, both retained
// under homeassistant/ and available while the gateway is online.
struct DiscoveryMessage {
    std::string topic;
    std::string payload;
};

std::vector<DiscoveryMessage> HomeAssistantDiscovery(const Topics &topics, const std::string &clientId,
                                                     const std::string &reader);
