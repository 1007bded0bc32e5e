#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/FakeReaderLibrary.h"

// A reader behind the fake library for the System Config page: a parameter
// memory that keeps what is written, network parameters, an input level, a
// firmware version and a strategy code. Each call it answers is recorded in
// fake.calls() as one line with its arguments, in call order next to the
// names of the unscripted calls:
//   "Parameter_GetReader 144/1", "Parameter_SetReader 144 02",
//   "Config_SetIntrnetAccess 192.168.1.200 255.255.255.0 192.168.1.1 0064",
//   "Config_SetOutPort 2 0", "Config_GetInPort 1", "Config_GetIntrnetAccess", ...
// Calls made with other handles than the open connection's or another reader
// address than 255 are counted in misaddressed.
struct FakeConfigReader {
    ReaderSession &session;
    FakeReaderLibrary fake;
    std::map<int, std::vector<std::uint8_t>> memory; // address -> bytes
    std::set<int> failingReads;
    std::set<int> failingWrites;
    std::set<std::string> failingCalls; // names of Config_ calls that fail

    std::array<std::uint8_t, 4> ip{192, 168, 1, 200}, mask{255, 255, 255, 0}, gateway{192, 168, 1, 1};
    std::uint8_t inLevel = 1;
    std::uint8_t major = 2, minor = 1;
    std::uint8_t strategy = 0;
    int misaddressed = 0;

    explicit FakeConfigReader(ReaderSession &session);
    const std::vector<std::string> &calls() const { return fake.calls(); }
    void clearCalls() { fake.clearCalls(); }
    std::uint8_t byteAt(int address) const;

private:
    bool answer(const std::string &line, int serial, int socket, int readerAddress, const std::string &name);
};
