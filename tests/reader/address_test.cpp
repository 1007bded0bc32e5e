// The reader addresses of RFID_Open: which are taken, what they say, and which are refused.
#include <gtest/gtest.h>

#include <string>

#include "reader/Address.h"
#include "reader/RFID_StandardProtocol.h"
#include "support/ReaderAddressCases.h"

using korvan::reader::AddressScheme;
using korvan::reader::parseReaderAddress;
using korvan::reader::readerAddressText;

// Checks reader addresses as tables of texts: accepted ones with the fields they must yield,
// refused ones with the reason, a table shared with the front ends, and a round trip from text to
// fields and back. The parser returns an optional, so a refusal is an empty result and not an
// exception. Only the shared table goes on to RFID_Open, and only with its bad rows, so no reader
// has to be running. The failing address or its reason is printed with each failed row.
TEST(ReaderAddress, WellFormedAddressesNameProtocolPlaceAndDefaults)
{
    // The last two columns serve two kinds of address: host and port for the network schemes,
    // device path and baud rate for serial. A row whose text leaves the number out expects the
    // default of its scheme: 4001 for korvan and tcp, 5084 for llrp, 115200 baud for serial.
    const struct {
        const char *text;
        AddressScheme scheme;
        const char *hostOrDevice;
        int portOrBaud;
    } cases[] = {
        {"korvan://192.168.1.20", AddressScheme::Korvan, "192.168.1.20", 4001},
        {"korvan://127.0.0.1:5084", AddressScheme::Korvan, "127.0.0.1", 5084}, // our own protocol on any port
        {"korvan://10.0.0.1:65535", AddressScheme::Korvan, "10.0.0.1", 65535},
        {"llrp://10.0.0.7", AddressScheme::Llrp, "10.0.0.7", 5084},
        {"llrp://127.0.0.1:4001", AddressScheme::Llrp, "127.0.0.1", 4001}, // LLRP on any port
        {"llrp://127.0.0.1:1", AddressScheme::Llrp, "127.0.0.1", 1},
        {"tcp://127.0.0.1", AddressScheme::Tcp, "127.0.0.1", 4001}, // whatever the reader speaks
        {"tcp://127.0.0.1:5084", AddressScheme::Tcp, "127.0.0.1", 5084},
        {"korvan://reader.local:4001", AddressScheme::Korvan, "reader.local", 4001},
        {"korvan://Dock-7.example.com.", AddressScheme::Korvan, "Dock-7.example.com.", 4001},
        {"llrp://[::1]", AddressScheme::Llrp, "::1", 5084},
        {"llrp://[::1]:5085", AddressScheme::Llrp, "::1", 5085},
        {"korvan://[fe80::1%eth0]:4001", AddressScheme::Korvan, "fe80::1%eth0", 4001},
        {"tcp://[::ffff:10.0.0.1]", AddressScheme::Tcp, "::ffff:10.0.0.1", 4001},
        {"serial:///dev/ttyUSB0", AddressScheme::Serial, "/dev/ttyUSB0", 115200},
        {"serial:///dev/ttyUSB0?baud=9600", AddressScheme::Serial, "/dev/ttyUSB0", 9600},
        {"serial:///dev/ttyS1?baud=14400", AddressScheme::Serial, "/dev/ttyS1", 14400},
        {"serial:///tmp/korvan sim/pty?baud=300", AddressScheme::Serial, "/tmp/korvan sim/pty", 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = parseReaderAddress(c.text);
        // An empty optional must not be dereferenced below, so a refusal here ends the whole test
        // and the rows after it are not tried.
        ASSERT_TRUE(address);
        EXPECT_EQ(address->scheme, c.scheme);
        if (c.scheme == AddressScheme::Serial) {
            EXPECT_EQ(address->device, c.hostOrDevice);
            EXPECT_EQ(address->baud, c.portOrBaud);
        } else {
            EXPECT_EQ(address->host, c.hostOrDevice);
            EXPECT_EQ(address->port, c.portOrBaud);
        }
    }
}

TEST(ReaderAddress, MalformedAddressesAreRefused)
{
    // The text is a std::string and not a literal because two rows are built at run time to get
    // past a length limit.
    const struct {
        std::string text;
        const char *why;
    } cases[] = {
        {"", "empty"},
        {"127.0.0.1:4001", "no scheme"},
        {"http://127.0.0.1:4001", "unknown scheme"},
        {"KORVAN://127.0.0.1", "schemes are lower case"},
        {"korvan:/127.0.0.1", "one slash"},
        {"korvan://", "empty host"},
        {"korvan://:4001", "empty host with a port"},
        {"korvan://reader..local", "an empty label"},
        {"korvan://10.0.0", "digits and dots that are no IPv4 address"},
        {"korvan://" + std::string(64, 'a') + ".local", "a label longer than 63"},
        {"korvan://127.0.0.1:", "empty port"},
        {"korvan://127.0.0.1:0", "port 0"},
        {"korvan://127.0.0.1:65536", "port above 65535"},
        {"llrp://127.0.0.1:99999999999", "port far above 65535"},
        {"korvan://127.0.0.1:+4001", "sign"},
        {"korvan://127.0.0.1:40a1", "not digits"},
        {"korvan://127.0.0.1:4001/", "junk after the port"},
        {"korvan://127.0.0.1:4001 ", "space after the port"},
        {"korvan://127.0.0.1?baud=9600", "a query on TCP"},
        {"llrp://127.0.0.1:5084:1", "two ports"},
        {"llrp://::1:5084", "IPv6 without brackets"},
        {"llrp://[::1]5084", "no ':' before the port"},
        {"llrp://[::1]:", "no port after the brackets"},
        {"llrp://[]", "empty brackets"},
        {"llrp://[::1%]", "empty zone"},
        {"llrp://[10.0.0.1]", "IPv4 in brackets"},
        {"serial://", "no device"},
        {"serial:///", "root is no device"},
        {"serial://dev/ttyUSB0", "relative path (a host)"},
        {"serial:///dev/ttyUSB0?", "empty query"},
        {"serial:///dev/ttyUSB0?baud", "baud without a value"},
        {"serial:///dev/ttyUSB0?baud=", "empty baud value"},
        {"serial:///dev/ttyUSB0?baud=abc", "baud not digits"},
        {"serial:///dev/ttyUSB0?baud=4800", "a rate Serial_OpenSeries does not take"},
        {"serial:///dev/ttyUSB0?baud=-9600", "negative baud"},
        {"serial:///dev/ttyUSB0?baud=9600&baud=9600", "baud twice"},
        {"serial:///dev/ttyUSB0?parity=even", "unknown query key"},
        {"serial:///dev/ttyUSB0?baud=9600&parity=none", "unknown key after baud"},
        {"serial:///dev/ttyUSB0?baud=9600&", "empty pair after baud"},
        {"serial:///" + std::string(1100, 'x'), "longer than 1024 characters"},
    };
    // A failed EXPECT lets the loop go on, so one run shows every row that is wrongly accepted.
    for (const auto &c : cases)
        EXPECT_FALSE(parseReaderAddress(c.text)) << c.why << ": " << c.text;
    // Holds the length limit from the other side: the prefix has 10 characters, so this text has
    // 1010 and passes, while the last row above has 1110 and is refused.
    EXPECT_TRUE(parseReaderAddress("serial:///" + std::string(1000, 'x'))) << "long, but not too long";
}

// The table every front end checks too (support/ReaderAddressCases.h): the parser's verdict and reason, and
// RFID_Open refusing the bad ones without opening anything.
TEST(ReaderAddress, EveryFrontEndsTableOfAddresses)
{
    for (const ReaderAddressCase &c : ReaderAddressCases()) {
        SCOPED_TRACE(c.address);
        std::string problem;
        const auto address = parseReaderAddress(c.address, &problem);
        EXPECT_EQ(address.has_value(), c.good) << problem;
        // A good address is not opened, since that would try to reach a real reader or device.
        if (c.good)
            continue;
        // The table needs to hold only a part of the message, so the parser may say more around
        // it.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        int handle = 0;
        EXPECT_EQ(RFID_Open(c.address, &handle), RFID_ERR_ARGUMENT);
        // A refused open must leave the caller's handle as it was, here 0.
        EXPECT_EQ(handle, 0);
    }
}

// The text made of an address reads back as the same address: the front ends build addresses from
// their fields with it.
TEST(ReaderAddress, TextOfAnAddressReadsBackAsIt)
{
    for (const char *text : {"korvan://10.0.0.1", "llrp://[fe80::1%eth0]", "tcp://reader.local:5084",
                             "serial:///dev/ttyUSB0", "serial:///tmp/korvan sim/pty?baud=14400"}) {
        SCOPED_TRACE(text);
        const auto address = parseReaderAddress(text);
        ASSERT_TRUE(address);
        // The second parse is compared field by field and not as text, so it does not matter
        // whether a default port or baud rate is written out.
        const auto again = parseReaderAddress(readerAddressText(*address));
        ASSERT_TRUE(again) << readerAddressText(*address);
        // All five fields are compared whatever the scheme, so those a scheme does not use must
        // agree as well.
        EXPECT_EQ(again->scheme, address->scheme);
        EXPECT_EQ(again->host, address->host);
        EXPECT_EQ(again->port, address->port);
        EXPECT_EQ(again->device, address->device);
        EXPECT_EQ(again->baud, address->baud);
    }
    // Here the address is built from fields, with the IPv6 host bare. The text has to add the
    // brackets, or the colon before the port could not be told from those of the host.
    EXPECT_EQ(readerAddressText({.scheme = AddressScheme::Tcp, .host = "fe80::1", .port = 4001}),
              "tcp://[fe80::1]:4001");
}
