// The reader addresses of RFID_Open: which are taken, what they say, and which are refused.
#include <gtest/gtest.h>

#include <string>

#include "reader/Address.h"

using korvan::reader::AddressScheme;
using korvan::reader::parseReaderAddress;

TEST(ReaderAddress, WellFormedAddressesNameProtocolPlaceAndDefaults)
{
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
        {"serial:///dev/ttyUSB0", AddressScheme::Serial, "/dev/ttyUSB0", 115200},
        {"serial:///dev/ttyUSB0?baud=9600", AddressScheme::Serial, "/dev/ttyUSB0", 9600},
        {"serial:///dev/ttyS1?baud=14400", AddressScheme::Serial, "/dev/ttyS1", 14400},
        {"serial:///tmp/korvan sim/pty?baud=300", AddressScheme::Serial, "/tmp/korvan sim/pty", 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = parseReaderAddress(c.text);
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
    const struct {
        std::string text;
        const char *why;
    } cases[] = {
        {"", "empty"},
        {"127.0.0.1:4001", "no scheme"},
        {"tcp://127.0.0.1:4001", "unknown scheme"},
        {"KORVAN://127.0.0.1", "schemes are lower case"},
        {"korvan:/127.0.0.1", "one slash"},
        {"korvan://", "empty host"},
        {"korvan://:4001", "empty host with a port"},
        {"korvan://reader.local:4001", "a name, not dotted IPv4"},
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
        {"llrp://[::1]:5084", "IPv6 is not taken"},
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
    for (const auto &c : cases)
        EXPECT_FALSE(parseReaderAddress(c.text)) << c.why << ": " << c.text;
    EXPECT_TRUE(parseReaderAddress("serial:///" + std::string(1000, 'x'))) << "long, but not too long";
}
