#pragma once
// One wire protocol behind the library's calls. The C entry points check the
// arguments and find the connection; its backend talks to the reader. Every
// method returns an RFID_Result, or the reader's own status code (positive).
// Output arguments are written only on success.
#include <cstdint>
#include <span>

#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader {

enum class Protocol { Korvan, Llrp };

// The four byte arrays of the network settings calls.
struct NetworkSettings {
    unsigned char *ip, *mask, *gateway, *port;
};
struct ConstNetworkSettings {
    const unsigned char *ip, *mask, *gateway, *port;
};

// A single-tag word access (bank, password, start word, word count).
struct WordAccess {
    int bank;
    const unsigned char *password;
    int startWord;
    int wordCount;
};

// The tag selection of single-tag operations; wordCount 0 or !enabled selects any tag.
struct TagSelection {
    bool enabled;
    int bank;
    int startWord;
    int wordCount;
    const unsigned char *mask;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual Protocol protocol() const = 0;
    // The reader address of the call under way (our own protocol addresses readers; LLRP does not).
    void setReaderAddress(std::uint8_t address) { readerAddress_ = address; }

    // A cheap request that changes nothing on the reader, for the "not answering" rule.
    virtual int probe() = 0;

    virtual int getVersion(unsigned char &major, unsigned char &minor) = 0;
    virtual int setRfPower(const unsigned char power[4]) = 0;
    virtual int getRfPower(unsigned char power[4]) = 0;
    virtual int setAntenna(int enableMask) = 0;
    virtual int getAntenna(int &enableMask, int &statusMask) = 0;
    virtual int setFreqPoints(int count, const int *points) = 0;
    virtual int getFreqPoints(int &count, int *points) = 0;
    virtual int setSingleFastTagMode(unsigned char mode) = 0;
    virtual int getSingleFastTagMode(unsigned char &mode) = 0;
    virtual int setTestMode(unsigned char mode) = 0;
    virtual int setOutPort(unsigned char port, unsigned char level) = 0;
    virtual int getInPort(unsigned char port, unsigned char &level) = 0;
    virtual int setNetwork(const ConstNetworkSettings &settings) = 0;
    virtual int getNetwork(const NetworkSettings &settings) = 0;
    virtual int resetReader() = 0;
    virtual int setParameters(int address, std::span<const std::uint8_t> bytes) = 0;
    virtual int getParameters(int address, std::span<std::uint8_t> bytes) = 0;

    virtual int inventory(int &total) = 0;
    virtual int multiTagRead(const RFID_ReadParams &params, int &total) = 0;
    virtual int multiTagWrite(const RFID_WriteParams &params, int &total) = 0;
    virtual int secRead(const WordAccess &access, unsigned char *data) = 0;
    virtual int secWrite(const WordAccess &access, const unsigned char *data) = 0;
    virtual int secLock(int area, const unsigned char password[4], int level) = 0;
    virtual int killTag(const unsigned char password[4]) = 0;
    virtual int selectTag(const TagSelection &selection) = 0;

    virtual int fetchTags(int &count, unsigned char *buffer) = 0;
    virtual int clearTags() = 0;

protected:
    std::uint8_t readerAddress_ = RFID_ANY_READER;
};

} // namespace korvan::reader
