#pragma once
#include <QString>
#include <optional>

// The last connection that succeeded, remembered between runs in the user's
// configuration directory (QSettings, organisation and application "Korvan").
// Nothing else is stored.
struct ConnectionChoice {
    bool serial = false;
    QString ipAddress;
    int port = 0;
    QString serialPort;
    QString baudRate;
};

// Nothing when no connection was remembered or the stored one is not usable
// (unknown link, an address that is not dotted IPv4, a port outside 1 to 65535).
std::optional<ConnectionChoice> LoadLastConnection();
void SaveLastConnection(const ConnectionChoice &choice);
