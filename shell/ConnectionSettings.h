#pragma once
#include <QString>
#include <optional>
#include <string>

// A connection as the window's fields hold it. The last one that succeeded is remembered between runs
// in the user's configuration directory (QSettings, organisation and application "Korvan"); nothing
// else is stored.
struct ConnectionChoice {
    bool serial = false;
    QString ipAddress; // a host name, dotted IPv4 or IPv6 (without brackets)
    int port = 0;
    QString serialPort;
    QString baudRate;
    QString address; // korvan --connect: the address named, opened as written; empty: the fields say
};

// The address the network fields name: tcp://HOST:PORT (the protocol the reader speaks), an IPv6 host in
// brackets. Brackets typed around an IPv6 address are taken off first.
std::string NetworkFieldsAddress(const QString &host, int port);
// The address the serial fields name: serial://DEVICE?baud=RATE.
std::string SerialFieldsAddress(const QString &device, int baud);

// Nothing when no connection was remembered or the stored one is not usable
// (unknown link, a host or port that no reader address takes).
std::optional<ConnectionChoice> LoadLastConnection();
void SaveLastConnection(const ConnectionChoice &choice);
