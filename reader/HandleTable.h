#pragma once
// The library's only state: the open connections by handle, and the time-outs.
// Calls on different handles run on different threads at once, so the table
// is guarded by a mutex and the time-outs are atomic. A connection found here
// stays valid for the call that found it: only closing its own handle, which
// the caller never overlaps with a call on it, removes it.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "reader/Connection.h"
#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader {

struct Timeouts {
    std::atomic<int> connectMs{RFID_DEFAULT_CONNECT_TIMEOUT_MS};
    std::atomic<int> replyMs{RFID_DEFAULT_REPLY_TIMEOUT_MS};
};

class HandleTable {
public:
    static constexpr int kCapacity = 64;

    // The handle (1..kCapacity) of the new entry, or 0 when the table is full.
    int add(std::unique_ptr<Connection> connection);
    // The open connection of this kind under this handle, or nullptr.
    Connection *find(int handle, ConnectionKind kind) const;
    // Closes the connection outside the lock: closing may wait for the reader.
    bool remove(int handle, ConnectionKind kind);
    // The same for a connection of either kind: serial and socket handles share one numbering.
    bool remove(int handle);

    // The connection that a command's handle pair names: exactly one of the
    // two handles is non-zero and names an open connection of its kind.
    Connection *resolve(int serialHandle, int socketHandle) const;

    // The defaults live in RFID_StandardProtocol.h; RFID_SetTimeouts changes them.
    Timeouts timeouts;

private:
    Connection *findLocked(int handle, ConnectionKind kind) const;

    mutable std::mutex mutex_;
    std::array<std::unique_ptr<Connection>, kCapacity> slots_;
    int lastHandle_ = 0;
};

// The process-wide table.
HandleTable &handleTable();

} // namespace korvan::reader
