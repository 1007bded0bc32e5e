/*
 * Stands in for a reader by filling the fake library's entries with closures over this object's
 * fields. Each closure first passes its call to answer(), which records it and checks its handles,
 * and then either reports failure with 1 or copies data between the caller's buffers and the
 * fields and returns 0. The closures hold the address of this object, so it must stay where it was
 * built for as long as the entries may be called.
 */
#include "FakeConfigReader.h"

#include <algorithm>

#include "core/HexText.h"
#include "core/ReaderSession.h"

namespace {
std::string dotted(const unsigned char *bytes)
{
    return std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' + std::to_string(bytes[2]) + '.' +
           std::to_string(bytes[3]);
}
} // namespace

bool FakeConfigReader::answer(const std::string &line, int serial, int socket, int readerAddress,
                              const std::string &name)
{
    // Recorded before anything is checked, so calls that fail or are misaddressed appear in the
    // list too.
    fake.record(line);
    // Looked up on every call, because the handles may be set after this object is built, as
    // ConfigPageFixture::open() does. A mismatch is counted once per call and doesn't make the
    // call fail.
    const ReaderHandles &open = session.handles();
    if (serial != open.serial || socket != open.socket || readerAddress != kReaderAddress)
        ++misaddressed;
    return failingCalls.count(name) == 0;
}

FakeConfigReader::FakeConfigReader(ReaderSession &session) : session(session), fake(session)
{
    ReaderLibrary &lib = fake.entries();
    lib.Parameter_GetReader = [this](int serial, int socket, int address, int length, unsigned char *buffer,
                                     int reader) {
        // The result is ignored: parameter reads and writes fail by address, through failingReads
        // and failingWrites, and not by name.
        answer("Parameter_GetReader " + std::to_string(address) + "/" + std::to_string(length), serial, socket, reader,
               "");
        if (failingReads.count(address))
            return 1;
        // Works on a copy, cut or padded with zeros to the length asked for: a stored 02 read with
        // length 3 gives 02 00 00. An address never written gains an empty entry here.
        std::vector<std::uint8_t> bytes = memory[address];
        bytes.resize(static_cast<std::size_t>(length));
        std::copy(bytes.begin(), bytes.end(), buffer);
        return 0;
    };
    lib.Parameter_SetReader = [this](int serial, int socket, int address, int length, const unsigned char *buffer,
                                     int reader) {
        answer("Parameter_SetReader " + std::to_string(address) + " " + BytesToHex(buffer, length), serial, socket,
               reader, "");
        if (failingWrites.count(address))
            return 1;
        // Replaces the whole block kept under this start address. Blocks don't overlap: two bytes
        // written at 144 are not seen by a read at 145.
        memory[address].assign(buffer, buffer + length);
        return 0;
    };
    lib.Config_GetIntrnetAccess = [this](int serial, int socket, unsigned char *ipOut, unsigned char *maskOut,
                                         unsigned char *gatewayOut, unsigned char *port, int reader) {
        if (!answer("Config_GetIntrnetAccess", serial, socket, reader, "Config_GetIntrnetAccess"))
            return 1;
        std::copy(ip.begin(), ip.end(), ipOut);
        std::copy(mask.begin(), mask.end(), maskOut);
        std::copy(gateway.begin(), gateway.end(), gatewayOut);
        // A fixed answer, 00 64. The set call below records the port it is given but doesn't store
        // it, unlike the three addresses.
        port[0] = 0x00;
        port[1] = 0x64;
        return 0;
    };
    lib.Config_SetIntrnetAccess = [this](int serial, int socket, const unsigned char *ipIn, const unsigned char *maskIn,
                                         const unsigned char *gatewayIn, const unsigned char *port, int reader) {
        const std::string line = "Config_SetIntrnetAccess " + dotted(ipIn) + " " + dotted(maskIn) + " " +
                                 dotted(gatewayIn) + " " + BytesToHex(port, 2);
        if (!answer(line, serial, socket, reader, "Config_SetIntrnetAccess"))
            return 1;
        std::copy(ipIn, ipIn + 4, ip.begin());
        std::copy(maskIn, maskIn + 4, mask.begin());
        std::copy(gatewayIn, gatewayIn + 4, gateway.begin());
        return 0;
    };
    // The level is only recorded. Config_GetInPort answers from inLevel, whatever was set here and
    // whichever port is asked for.
    lib.Config_SetOutPort = [this](int serial, int socket, unsigned char port, unsigned char level, int reader) {
        return answer("Config_SetOutPort " + std::to_string(port) + " " + std::to_string(level), serial, socket, reader,
                      "Config_SetOutPort")
                   ? 0
                   : 1;
    };
    lib.Config_GetInPort = [this](int serial, int socket, unsigned char port, unsigned char *level, int reader) {
        if (!answer("Config_GetInPort " + std::to_string(port), serial, socket, reader, "Config_GetInPort"))
            return 1;
        *level = inLevel;
        return 0;
    };
    lib.Config_GetLocatorVersion = [this](int serial, int socket, unsigned char *majorOut, unsigned char *minorOut,
                                          int reader) {
        if (!answer("Config_GetLocatorVersion", serial, socket, reader, "Config_GetLocatorVersion"))
            return 1;
        *majorOut = major;
        *minorOut = minor;
        return 0;
    };
    lib.Config_GetSingleFastTagMode = [this](int serial, int socket, unsigned char *mode, int reader) {
        if (!answer("Config_GetSingleFastTagMode", serial, socket, reader, "Config_GetSingleFastTagMode"))
            return 1;
        *mode = strategy;
        return 0;
    };
}

std::uint8_t FakeConfigReader::byteAt(int address) const
{
    // Uses find() because operator[] would insert and isn't available in a const method. The empty
    // check covers entries left behind by a read.
    const auto found = memory.find(address);
    return found == memory.end() || found->second.empty() ? 0 : found->second.front();
}
