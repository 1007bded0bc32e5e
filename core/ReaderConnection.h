#pragma once
#include <cstdint>

// Handles passed first to every reader command: (serial, 0) or (0, socket)
// while connected, (0, 0) otherwise.
struct ReaderHandles {
    std::int32_t serial = 0;
    std::int32_t socket = 0;
};

// The open connection of one reader session.
struct ReaderConnection {
    std::int32_t serialHandle = 0;
    std::int32_t socketHandle = 0;
    ReaderHandles handles;
    std::int32_t connected = 0;               // 1 from a successful connect to a disconnect or reset
    std::int32_t resetPending = 0;            // set by a reader reset, consumed by the main window's timer
};

// The reader address used with every command: any reader.
inline constexpr int kReaderAddress = 255;
