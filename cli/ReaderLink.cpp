/*
 * Turns the command-line options that name a reader into one address text and opens a session on
 * it. Every form is reduced to the same address syntax and parsed once for validity before any
 * connection is tried, so bad usage and an unreachable reader end in different exceptions.
 */
#include "cli/ReaderLink.h"

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "reader/Address.h"

using korvan::reader::AddressScheme;
using korvan::reader::parseReaderAddress;

namespace {
// The session's log is never shown; should it be, it speaks the CLI's language.
constexpr int kEnglish = 1;

// The address text, or a UsageError that names the option and says what is wrong with it.
std::string checked(const std::string &option, const std::string &text)
{
    std::string problem;
    if (!parseReaderAddress(text, &problem))
        throw UsageError(option + ": " + problem);
    return text;
}
} // namespace

const std::set<std::string> &ReaderOptions()
{
    static const std::set<std::string> options{"reader", "tcp", "serial", "baud"};
    return options;
}

ReaderAddress ReaderAddressFrom(const Arguments &arguments)
{
    const auto reader = arguments.value("reader");
    const auto tcp = arguments.value("tcp");
    const auto serial = arguments.value("serial");
    // Counts the forms given, so that none and more than one each get their own message.
    const int named = int(reader.has_value()) + int(tcp.has_value()) + int(serial.has_value());
    if (named > 1)
        throw UsageError("name one reader: --reader, --tcp or --serial, not two");
    if (named == 0)
        throw UsageError("no reader named: give --reader ADDRESS, --tcp HOST[:PORT] or --serial DEVICE");
    if (arguments.has("baud") && !serial)
        throw UsageError("--baud goes with --serial only");
    if (reader)
        return {checked("--reader", *reader)};
    if (tcp)
        return {checked("--tcp", "tcp://" + *tcp)};
    const std::string device = checked("--serial", "serial://" + *serial);
    const long long baud = arguments.integer("baud", 300, 115200, korvan::reader::kDefaultSerialBaud);
    return {checked("--baud", device + "?baud=" + std::to_string(baud))};
}

namespace {
// Throws ReaderFailure with what a failed open means for the reader named.
void requireOpened(int result, const std::string &addressText)
{
    const auto address = parseReaderAddress(addressText);
    if (result == RFID_OK)
        return;
    // Require throws here because the result is not success, so the address is known to be present
    // below.
    if (!address)
        Require(result, "cannot connect to " + addressText);
    const bool serial = address->scheme == AddressScheme::Serial;
    const bool ipv6 = address->host.find(':') != std::string::npos;
    // An IPv6 host contains colons and is bracketed to set it apart from the port: ::1 with port
    // 4001 reads [::1]:4001.
    const std::string where =
        serial ? address->device
               : (ipv6 ? '[' + address->host + ']' : address->host) + ':' + std::to_string(address->port);
    switch (result) {
    case RFID_ERR_NO_HOST:
        throw ReaderFailure("host not found: " + address->host);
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
    // If this throws, the destructor below does not run, because the object was never fully
    // constructed; only the session member is destroyed.
    requireOpened(session_.open(address.text), address.text);
}

ReaderLink::~ReaderLink() { session_.close(); }
