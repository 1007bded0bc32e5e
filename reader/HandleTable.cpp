#include "reader/HandleTable.h"

namespace korvan::reader {

int HandleTable::add(std::unique_ptr<Connection> connection)
{
    const std::lock_guard lock(mutex_);
    // Hand out the next free number after the last one, so that a handle just
    // closed is not at once reused by the next open.
    for (int step = 1; step <= kCapacity; ++step) {
        const int handle = (lastHandle_ + step - 1) % kCapacity + 1;
        if (!slots_[handle - 1]) {
            slots_[handle - 1] = std::move(connection);
            lastHandle_ = handle;
            return handle;
        }
    }
    return 0;
}

Connection *HandleTable::findLocked(int handle, ConnectionKind kind) const
{
    if (handle < 1 || handle > kCapacity)
        return nullptr;
    Connection *connection = slots_[handle - 1].get();
    return connection != nullptr && connection->kind() == kind ? connection : nullptr;
}

Connection *HandleTable::find(int handle, ConnectionKind kind) const
{
    const std::lock_guard lock(mutex_);
    return findLocked(handle, kind);
}

bool HandleTable::remove(int handle, ConnectionKind kind)
{
    std::unique_ptr<Connection> closing;
    {
        const std::lock_guard lock(mutex_);
        if (findLocked(handle, kind) == nullptr)
            return false;
        closing = std::move(slots_[handle - 1]);
    }
    return true;
}

bool HandleTable::remove(int handle)
{
    std::unique_ptr<Connection> closing;
    {
        const std::lock_guard lock(mutex_);
        if (handle < 1 || handle > kCapacity || !slots_[handle - 1])
            return false;
        closing = std::move(slots_[handle - 1]);
    }
    return true;
}

Connection *HandleTable::resolve(int serialHandle, int socketHandle) const
{
    if ((serialHandle != 0) == (socketHandle != 0))
        return nullptr;
    return serialHandle != 0 ? find(serialHandle, ConnectionKind::Serial) : find(socketHandle, ConnectionKind::Socket);
}

HandleTable &handleTable()
{
    static HandleTable table;
    return table;
}

} // namespace korvan::reader
