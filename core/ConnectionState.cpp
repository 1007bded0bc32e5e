/*
 * Gives the connection indicator's text and colour for a link state. Neither switch has a default,
 * so a compiler can warn when a new state is not handled.
 */
#include "core/ConnectionState.h"

MessagePair LinkStateText(LinkState state)
{
    switch (state) {
    case LinkState::Network:
        return {"● 已连接 (网口)", "● Connected (network)"};
    case LinkState::Llrp:
        return {"● 已连接 (LLRP)", "● Connected (LLRP)"};
    case LinkState::Serial:
        return {"● 已连接 (串口)", "● Connected (serial port)"};
    case LinkState::NotAnswering:
        return {"● 读写器无响应", "● Reader not answering"};
    case LinkState::Disconnected:
        break;
    }
    return {"● 未连接", "● Not connected"};
}

const char *LinkStateColour(LinkState state)
{
    switch (state) {
    // The connected kinds share one colour; only their text tells them apart.
    case LinkState::Network:
    case LinkState::Llrp:
    case LinkState::Serial:
        return "#2e7d32";
    case LinkState::NotAnswering:
        return "#e65100";
    case LinkState::Disconnected:
        break;
    }
    return "#757575";
}
