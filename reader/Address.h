#pragma once
// The reader address of RFID_Open: one text that names the wire protocol and
// where the reader is. Pure: no sockets, no files, no name lookups.
//   korvan://HOST[:PORT]          our own protocol over TCP (port 4001 by default)
//   llrp://HOST[:PORT]            LLRP over TCP (port 5084 by default)
//   tcp://HOST[:PORT]             the protocol the reader speaks, as Socket_ConnectSocket finds it (4001)
//   serial://PATH[?baud=RATE]     our own protocol over a serial line (115200 baud by default)
// HOST is a host name, dotted IPv4 or an IPv6 address in brackets ([fe80::1], [fe80::1%eth0]).
// Built into the library and into every program that checks an address before it opens it (the
// korvan_reader_address static library), so that all of them take the same texts.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::reader {

enum class AddressScheme { Korvan, Llrp, Tcp, Serial };

struct ReaderAddress {
    AddressScheme scheme = AddressScheme::Korvan;
    std::string host;   // korvan, llrp, tcp: a host name, dotted IPv4, or IPv6 without its brackets
    int port = 0;       // korvan, llrp, tcp: 1..65535
    std::string device; // serial: absolute path of the terminal device
    int baud = 0;       // serial: one of kSerialBauds
};

// Longer address texts are refused before anything else is looked at.
constexpr std::size_t kMaxAddressLength = 1024;
constexpr int kDefaultKorvanPort = 4001;
constexpr int kDefaultLlrpPort = 5084; // the port LLRP readers listen on
constexpr int kDefaultSerialBaud = 115200;
// The line speeds Serial_OpenSeries takes.
constexpr std::array<int, 10> kSerialBauds{300, 600, 1200, 2400, 9600, 14400, 19200, 38400, 57600, 115200};

bool isOfferedBaud(int baudRate);

// Whether the text names a host as HOST does (an IPv6 address without its brackets): what the open may look up.
bool isHostText(std::string_view host);

// nullopt when the text is not such an address; then *problem, when given, says why in a few words
// (e.g. "the port must be a number from 1 to 65535").
std::optional<ReaderAddress> parseReaderAddress(std::string_view text, std::string *problem = nullptr);

// The text of an address, which parseReaderAddress reads back as the same address (an IPv6 host in
// brackets, the port and the baud rate always written out).
std::string readerAddressText(const ReaderAddress &address);

} // namespace korvan::reader
