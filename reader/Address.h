#pragma once
// The reader address of RFID_Open: one text that names the wire protocol and
// where the reader is. Pure: no sockets, no files.
//   korvan://HOST[:PORT]          our own protocol over TCP (port 4001 by default)
//   llrp://HOST[:PORT]            LLRP over TCP (port 5084 by default)
//   serial://PATH[?baud=RATE]     our own protocol over a serial line (115200 baud by default)
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::reader {

enum class AddressScheme { Korvan, Llrp, Serial };

struct ReaderAddress {
    AddressScheme scheme = AddressScheme::Korvan;
    std::string host;   // korvan, llrp: dotted IPv4 text
    int port = 0;       // korvan, llrp: 1..65535
    std::string device; // serial: absolute path of the terminal device
    int baud = 0;       // serial: one of the rates Serial_OpenSeries takes
};

// Longer address texts are refused before anything else is looked at.
constexpr std::size_t kMaxAddressLength = 1024;
constexpr int kDefaultKorvanPort = 4001;
constexpr int kDefaultSerialBaud = 115200;

// nullopt when the text is not such an address.
std::optional<ReaderAddress> parseReaderAddress(std::string_view text);

} // namespace korvan::reader
