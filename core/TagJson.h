#pragma once
#include <string>

#include "core/TagRead.h"

// One tag read as JSON, the same object from every front end (a gateway tag
// item, a korvan-cli jsonl line; docs/gateway/tags.schema.json): epc, antenna,
// rssi, count, first_seen, last_seen, and pc, channel and identity (the
// EPC's GS1 URI) when known. Every field a tag's JSON has is added here.
std::string TagJson(const TagRead &read);
