#pragma once
// The 520-byte record of the fetch buffer (RFID_TagRecord), the same for every wire protocol.
#include "wire/TagRecords.h"

namespace korvan::reader {

// Writes one record: inventory records carry the antenna port after the
// identity bytes (length = identity + 1), the others their data as it is.
void writeFetchRecord(wire::RecordKind kind, const wire::CompactRecord &record, unsigned char *out);

} // namespace korvan::reader
