/*
 * Turns the connection fields into reader address text and keeps the last choice in QSettings.
 * Loading rebuilds the network address with the same function the fields use and hands it to the
 * address parser, so stored values must pass the parser before a choice is returned.
 */
#include "shell/ConnectionSettings.h"

#include <QSettings>

#include "reader/Address.h"

using korvan::reader::AddressScheme;
using korvan::reader::readerAddressText;

std::string NetworkFieldsAddress(const QString &host, int port)
{
    // Both brackets must be present to be removed: "[::1]" has 5 characters, so mid(1, 3) gives
    // "::1".
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    return readerAddressText({.scheme = AddressScheme::Tcp,
                              .host = (bracketed ? host.mid(1, host.size() - 2) : host).toStdString(),
                              .port = port});
}

std::string SerialFieldsAddress(const QString &device, int baud)
{
    return readerAddressText({.scheme = AddressScheme::Serial, .device = device.toStdString(), .baud = baud});
}

std::optional<ConnectionChoice> LoadLastConnection()
{
    const QSettings settings(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
    const QString link = settings.value(QStringLiteral("connection/link")).toString();
    if (link != QLatin1String("network") && link != QLatin1String("serial"))
        return std::nullopt;
    ConnectionChoice choice;
    choice.serial = link == QLatin1String("serial");
    choice.ipAddress = settings.value(QStringLiteral("connection/ip")).toString();
    bool portIsNumber = false;
    // Read as text so that a missing or non-numeric port clears portIsNumber instead of passing as
    // 0.
    choice.port = settings.value(QStringLiteral("connection/port")).toString().toInt(&portIsNumber);
    choice.serialPort = settings.value(QStringLiteral("connection/serialPort")).toString();
    choice.baudRate = settings.value(QStringLiteral("connection/baudRate")).toString();
    // The network fields are checked for a serial link too; the serial device and baud rate are
    // returned as stored.
    if (!portIsNumber || !korvan::reader::parseReaderAddress(NetworkFieldsAddress(choice.ipAddress, choice.port)))
        return std::nullopt;
    return choice;
}

void SaveLastConnection(const ConnectionChoice &choice)
{
    // The address member is not stored, so a loaded choice has it empty and the fields decide.
    QSettings settings(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
    settings.setValue(QStringLiteral("connection/link"), choice.serial ? "serial" : "network");
    settings.setValue(QStringLiteral("connection/ip"), choice.ipAddress);
    settings.setValue(QStringLiteral("connection/port"), choice.port);
    settings.setValue(QStringLiteral("connection/serialPort"), choice.serialPort);
    settings.setValue(QStringLiteral("connection/baudRate"), choice.baudRate);
}
