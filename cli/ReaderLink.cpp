#include "cli/ReaderLink.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <array>

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "core/DecimalText.h"

namespace {
// The session's log is never shown; should it be, it speaks the CLI's language.
constexpr int kEnglish = 1;
constexpr int kDefaultTcpPort = 4001;
constexpr std::array<int, 10> kBaudRates{300, 600, 1200, 2400, 9600, 14400, 19200, 38400, 57600, 115200};

// Dotted IPv4 text for a host name or address; a ReaderError when the name has none.
std::string ipv4Of(const std::string &host)
{
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        throw ReaderError("host not found: " + host);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}
} // namespace

const std::set<std::string> &ReaderOptions()
{
    static const std::set<std::string> options{"tcp", "serial", "baud"};
    return options;
}

ReaderAddress ReaderAddressFrom(const Arguments &arguments)
{
    const auto tcp = arguments.value("tcp");
    const auto serial = arguments.value("serial");
    if (tcp && serial)
        throw UsageError("name one reader: --tcp or --serial, not both");
    if (!tcp && !serial)
        throw UsageError("no reader named: give --tcp HOST[:PORT] or --serial DEVICE");
    ReaderAddress address;
    if (serial) {
        if (serial->empty())
            throw UsageError("--serial needs a device path");
        address.kind = ReaderAddress::Kind::Serial;
        address.device = *serial;
        address.baud = static_cast<int>(arguments.integer("baud", 300, 115200, address.baud));
        if (std::find(kBaudRates.begin(), kBaudRates.end(), address.baud) == kBaudRates.end())
            throw UsageError("--baud: one of 300, 600, 1200, 2400, 9600, 14400, 19200, 38400, 57600, 115200");
        return address;
    }
    if (arguments.has("baud"))
        throw UsageError("--baud goes with --serial only");
    const std::size_t colon = tcp->rfind(':');
    std::string host = *tcp;
    address.port = kDefaultTcpPort;
    if (colon != std::string::npos) {
        host = tcp->substr(0, colon);
        const auto port = ParseInteger(tcp->substr(colon + 1), 1, 65535);
        if (!port)
            throw UsageError("--tcp: the port must be a number from 1 to 65535, not \"" + tcp->substr(colon + 1) +
                             "\"");
        address.port = static_cast<int>(*port);
    }
    if (host.empty())
        throw UsageError("--tcp needs a host");
    address.host = ipv4Of(host);
    return address;
}

namespace {
// Throws ReaderFailure with what a failed open means for the reader named (where).
void requireOpened(int result, const std::string &where)
{
    switch (result) {
    case RFID_OK:
        return;
    case RFID_ERR_NO_LISTENER:
        throw ReaderFailure("nothing listens at " + where);
    case RFID_ERR_NO_DEVICE:
        throw ReaderFailure("no such device: " + where);
    case RFID_ERR_REFUSED:
        throw ReaderFailure(where + ": the reader is busy with another client");
    default:
        Require(result, "cannot connect to " + where);
    }
}
} // namespace

ReaderLink::ReaderLink(const ReaderAddress &address) : session_(kEnglish)
{
    ReaderLibrary &library = session_.library();
    ReaderConnection &connection = session_.connection();
    if (address.kind == ReaderAddress::Kind::Serial) {
        requireOpened(library.Serial_OpenSeries(&connection.serialHandle, address.device.c_str(), address.baud),
                      address.device);
        connection.handles = {connection.serialHandle, 0};
    } else {
        const std::string name = address.host + ':' + std::to_string(address.port);
        requireOpened(library.Socket_ConnectSocket(&connection.socketHandle, address.host.c_str(), address.port), name);
        connection.handles = {0, connection.socketHandle};
    }
    connection.connected = 1;
}

ReaderLink::~ReaderLink()
{
    const ReaderHandles &h = session_.handles();
    if (h.serial != 0)
        session_.library().Serial_CloseSeries(h.serial);
    if (h.socket != 0)
        session_.library().Socket_CloseSocket(h.socket);
}
