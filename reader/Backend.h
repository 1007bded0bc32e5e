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

    // The calls. A backend overrides those its protocol serves; the others answer RFID_ERR_UNSUPPORTED
    // at once, having sent nothing.
    virtual int getVersion(unsigned char & /*major*/, unsigned char & /*minor*/) { return unsupported(); }
    virtual int setRfPower(const unsigned char /*power*/[4]) { return unsupported(); }
    virtual int getRfPower(unsigned char /*power*/[4]) { return unsupported(); }
    // One antenna port, 1..RFID_MAX_PORTS: RFID_ERR_NO_PORT, having sent nothing, for a port the reader lacks.
    virtual int setPortRfPower(int /*port*/, int /*dbm*/) { return unsupported(); }
    virtual int getPortRfPower(int /*port*/, int & /*dbm*/) { return unsupported(); }
    virtual int setAntenna(int /*enableMask*/) { return unsupported(); }
    virtual int getAntenna(int & /*enableMask*/, int & /*statusMask*/) { return unsupported(); }
    virtual int setFreqPoints(int /*count*/, const int * /*points*/) { return unsupported(); }
    virtual int getFreqPoints(int & /*count*/, int * /*points*/) { return unsupported(); }
    virtual int setSingleFastTagMode(unsigned char /*mode*/) { return unsupported(); }
    virtual int getSingleFastTagMode(unsigned char & /*mode*/) { return unsupported(); }
    virtual int setTestMode(unsigned char /*mode*/) { return unsupported(); }
    virtual int setOutPort(unsigned char /*port*/, unsigned char /*level*/) { return unsupported(); }
    virtual int getInPort(unsigned char /*port*/, unsigned char & /*level*/) { return unsupported(); }
    virtual int setNetwork(const ConstNetworkSettings & /*settings*/) { return unsupported(); }
    virtual int getNetwork(const NetworkSettings & /*settings*/) { return unsupported(); }
    virtual int resetReader() { return unsupported(); }
    virtual int setParameters(int /*address*/, std::span<const std::uint8_t> /*bytes*/) { return unsupported(); }
    virtual int getParameters(int /*address*/, std::span<std::uint8_t> /*bytes*/) { return unsupported(); }

    virtual int inventory(int & /*total*/) { return unsupported(); }
    virtual int multiTagRead(const RFID_ReadParams & /*params*/, int & /*total*/) { return unsupported(); }
    virtual int multiTagWrite(const RFID_WriteParams & /*params*/, int & /*total*/) { return unsupported(); }
    virtual int secRead(const WordAccess & /*access*/, unsigned char * /*data*/) { return unsupported(); }
    virtual int secWrite(const WordAccess & /*access*/, const unsigned char * /*data*/) { return unsupported(); }
    virtual int secLock(int /*area*/, const unsigned char /*password*/[4], int /*level*/) { return unsupported(); }
    virtual int killTag(const unsigned char /*password*/[4]) { return unsupported(); }
    virtual int selectTag(const TagSelection & /*selection*/) { return unsupported(); }
    virtual int setInventorySettings(const RFID_InventorySettings & /*settings*/) { return unsupported(); }
    virtual int getInventorySettings(RFID_InventorySettings & /*settings*/) { return unsupported(); }
    // Writes the first modes.size() of the reader's RF modes and says in `count` how many it has.
    virtual int getRfModes(std::span<RFID_RfMode> /*modes*/, int & /*count*/) { return unsupported(); }

    // The next records of the tag buffer: RFID_TagRecord bytes into `buffer` (at most 16), or
    // RFID_TagRead entries into `reads`; both advance the same position.
    virtual int fetchTags(int & /*count*/, unsigned char * /*buffer*/) { return unsupported(); }
    virtual int fetchTagReads(std::span<RFID_TagRead> /*reads*/, int & /*count*/) { return unsupported(); }
    virtual int clearTags() { return unsupported(); }

protected:
    static int unsupported() { return RFID_ERR_UNSUPPORTED; }

    std::uint8_t readerAddress_ = RFID_ANY_READER;
};

} // namespace korvan::reader
