#include "shell/ConnectionSettings.h"

#include <QHostAddress>
#include <QSettings>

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
    choice.port = settings.value(QStringLiteral("connection/port")).toString().toInt(&portIsNumber);
    choice.serialPort = settings.value(QStringLiteral("connection/serialPort")).toString();
    choice.baudRate = settings.value(QStringLiteral("connection/baudRate")).toString();
    QHostAddress address;
    const bool dottedIpv4 = address.setAddress(choice.ipAddress) &&
                            address.protocol() == QAbstractSocket::IPv4Protocol &&
                            choice.ipAddress.count(QLatin1Char('.')) == 3;
    if (!dottedIpv4 || !portIsNumber || choice.port < 1 || choice.port > 65535)
        return std::nullopt;
    return choice;
}

void SaveLastConnection(const ConnectionChoice &choice)
{
    QSettings settings(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
    settings.setValue(QStringLiteral("connection/link"), choice.serial ? "serial" : "network");
    settings.setValue(QStringLiteral("connection/ip"), choice.ipAddress);
    settings.setValue(QStringLiteral("connection/port"), choice.port);
    settings.setValue(QStringLiteral("connection/serialPort"), choice.serialPort);
    settings.setValue(QStringLiteral("connection/baudRate"), choice.baudRate);
}
