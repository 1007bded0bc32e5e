#pragma once
// The reader addresses every front end must agree on: the library's parser, korvan-cli --reader,
// korvan-gateway --check and the window's --connect all take the good ones and refuse the bad ones,
// saying what the library's parser says.
#include <vector>

struct ReaderAddressCase {
    const char *address;
    bool good;
    const char *problem; // bad ones: a part of the reason given
};

inline const std::vector<ReaderAddressCase> &ReaderAddressCases()
{
    static const std::vector<ReaderAddressCase> cases{
        {"korvan://192.168.1.200:4001", true, ""},
        {"korvan://192.168.1.200", true, ""},
        {"llrp://10.0.0.7", true, ""},
        {"tcp://127.0.0.1:5084", true, ""},
        {"korvan://[fe80::1]:4001", true, ""},
        {"llrp://[::1]", true, ""},
        {"llrp://[fe80::1%eth0]:5084", true, ""},
        {"korvan://reader.local:4001", true, ""},
        {"tcp://dock-7.example.com", true, ""},
        {"serial:///dev/ttyUSB0", true, ""},
        {"serial:///dev/ttyUSB0?baud=9600", true, ""},
        {"serial:///dev/ttyS1?baud=14400", true, ""},

        {"korvan://10.0.0.5:", false, "no port after ':'"},
        {"korvan://10.0.0.5:0", false, "port must be a number from 1 to 65535"},
        {"llrp://10.0.0.5:70000", false, "port must be a number from 1 to 65535"},
        {"korvan://10.0.0.5:40a1", false, "port must be a number from 1 to 65535"},
        {"serial:///dev/ttyUSB0?baud=4800", false, "baud rate must be"},
        {"serial:///dev/ttyUSB0?parity=even", false, "only option is baud"},
        {"serial://ttyUSB0", false, "absolute device path"},
        {"http://10.0.0.5", false, "unknown scheme"},
        {"10.0.0.5:4001", false, "korvan://, llrp://, tcp:// or serial://"},
        {"korvan://fe80::1", false, "IPv6 address goes in brackets"},
        {"llrp://::1", false, "IPv6 address goes in brackets"},
        {"korvan://fe80::1:4001", false, "IPv6 address goes in brackets"},
        {"korvan://[fe80::1:4001", false, "lacks its ']'"},
        {"korvan://[reader.local]:4001", false, "not an IPv6 address"},
        {"korvan://10.0.0.256", false, "not an IPv4 address"},
        {"korvan://reader_?.local", false, "not a host name"},
        {"korvan://-reader.local", false, "not a host name"},
        {"korvan://", false, "no host"},
    };
    return cases;
}
