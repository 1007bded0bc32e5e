#pragma once
#include <cstdint>
#include <string>

#include "gateway/SiteMonitor.h"

// The texts the web console serves from a snapshot (docs/gateway/http-api.openapi.json, docs/gateway.md).

// One reader of /api/readers: state, since, protocol, address, rates, totals, outbox; with history, a
// minute of rates per second for the sparklines.
std::string ReaderJson(const ReaderSample &reader, bool withHistory);
// /api/readers: every reader, with history.
std::string ReadersJson(const SiteSnapshot &site);
// One event of /api/events: the gateway, the broker link, every reader (history only when asked: it
// changes once a second) and the latest tags across the site.
std::string SiteJson(const SiteSnapshot &site, bool withHistory);
// What the console itself refused at its bounds, since the start.
struct ConsoleCounts {
    std::uint64_t streamsRefused = 0;    // /api/events beyond the streams it serves at once
    std::uint64_t connectionsWaited = 0; // connections that waited for a free HTTP thread
};
// /metrics in Prometheus' text format 0.0.4.
std::string MetricsText(const SiteSnapshot &site, const ConsoleCounts &console);
// /api/setting-keys: the config-get and config-set keys with the values each takes.
std::string SettingKeysJson();
