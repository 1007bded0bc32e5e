#pragma once
// The library's only state: the open connections by handle, and the time-outs.
#include <array>
#include <memory>

#include "reader/Connection.h"
#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader {

struct Timeouts {
    int connectMs;
    int replyMs;
};

class HandleTable {
public:
    static constexpr int kCapacity = 64;

    // The handle (1..kCapacity) of the new entry, or 0 when the table is full.
    int add(std::unique_ptr<Connection> connection);
    // The open connection of this kind under this handle, or nullptr.
    Connection *find(int handle, ConnectionKind kind) const;
    bool remove(int handle, ConnectionKind kind);

    // The connection that a command's handle pair names: exactly one of the
    // two handles is non-zero and names an open connection of its kind.
    Connection *resolve(int serialHandle, int socketHandle) const;

    // The defaults live in RFID_StandardProtocol.h; RFID_SetTimeouts changes them.
    Timeouts timeouts{RFID_DEFAULT_CONNECT_TIMEOUT_MS, RFID_DEFAULT_REPLY_TIMEOUT_MS};

private:
    std::array<std::unique_ptr<Connection>, kCapacity> slots_;
    int lastHandle_ = 0;
};

// The process-wide table.
HandleTable &handleTable();

} // namespace korvan::reader
