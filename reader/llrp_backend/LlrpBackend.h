#pragma once
// The library's calls over LLRP (docs/llrp.md has the table of what each one sends).
// Once open, the connection has its own thread (IdleService) that answers the
// reader's keepalives and watches for silence while no call is under way; each
// call that talks to the reader holds the link meanwhile.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "reader/Backend.h"
#include "reader/Transport.h"
#include "reader/llrp_backend/IdleService.h"
#include "reader/llrp_backend/LinkMonitor.h"
#include "reader/llrp_backend/LlrpInventorySettings.h"
#include "reader/llrp_backend/LlrpLink.h"
#include "reader/llrp_backend/LlrpSpecs.h"
#include "reader/llrp_backend/TagBuffer.h"

namespace korvan::reader::llrp {

class LlrpBackend : public Backend {
public:
    // The longest one inventory run (one ROSpec) lasts; it ends sooner once the field has been read once.
    static constexpr std::uint32_t kRunMs = 200;

    // `replyMs` gives the reply time-out of each request at the time it is sent;
    // `watched` runs an exchange under the connection's "not answering" rule.
    using Watch = std::function<int(const std::function<int()> &exchange, const std::function<int()> &probe)>;
    LlrpBackend(Transport &transport, std::function<int()> replyMs, Watch watched);
    ~LlrpBackend() override;

    // Bytes of the stream read before the backend took it over (the greeting).
    void preload(std::span<const std::uint8_t> bytes) { link_.preload(bytes); }
    // Waits for the greeting, agrees on the LLRP version, reads the
    // capabilities and removes every ROSpec and AccessSpec. RFID_ERR_REFUSED
    // when the reader refuses the connection, M_UnsupportedVersion (110) when
    // it speaks a version the library does not.
    int open();

    Protocol protocol() const override { return Protocol::Llrp; }
    int probe() override;

    int getVersion(unsigned char &major, unsigned char &minor) override;
    int setRfPower(const unsigned char power[4]) override;
    int getRfPower(unsigned char power[4]) override;
    int setPortRfPower(int port, int dbm) override;
    int getPortRfPower(int port, int &dbm) override;
    int setAntenna(int enableMask) override;
    int getAntenna(int &enableMask, int &statusMask) override;
    int setFreqPoints(int count, const int *points) override;
    int getFreqPoints(int &count, int *points) override;
    int setOutPort(unsigned char port, unsigned char level) override;
    int getInPort(unsigned char port, unsigned char &level) override;
    int getParameters(int address, std::span<std::uint8_t> bytes) override;

    int inventory(int &total) override;
    int multiTagRead(const RFID_ReadParams &params, int &total) override;
    int multiTagWrite(const RFID_WriteParams &params, int &total) override;
    int secRead(const WordAccess &access, unsigned char *data) override;
    int secWrite(const WordAccess &access, const unsigned char *data) override;
    int secLock(int area, const unsigned char password[4], int level) override;
    int killTag(const unsigned char password[4]) override;
    int selectTag(const TagSelection &selection) override;
    int setInventorySettings(const RFID_InventorySettings &settings) override;
    int getInventorySettings(RFID_InventorySettings &settings) override;
    int getRfModes(std::span<RFID_RfMode> modes, int &count) override;

    int fetchTags(int &count, unsigned char *buffer) override;
    int fetchTagReads(std::span<RFID_TagRead> reads, int &count) override;
    int clearTags() override;

private:
    Clock::time_point replyDeadline() const;
    int transact(Element request, Element &response);
    int transact(Element request);
    // Runs an exchange holding the link, under the "not answering" rule; a
    // silence or a broken stream seen while idle fails it at once.
    int watched(const std::function<int()> &exchange);
    int failureSeenWhileIdle();
    // One pass of the idle thread, with the link held.
    void serviceIdle();
    // Reader greeted in LLRP 1.1: GET_SUPPORTED_VERSION, then SET_PROTOCOL_VERSION to the highest both speak.
    int negotiateVersion();
    // ADD_ROSPEC of an inventory run; a reader that refuses its AISpec stop
    // trigger or its report content gets the plainer form, now and for the
    // rest of the connection. A refused Select fails with RFID_ERR_UNSUPPORTED.
    int addInventoryRoSpec(std::uint32_t roSpecId, std::span<const std::uint32_t> antennas, const Element *gen2);
    // Remembers the refusal of that part (status: the reader's); RFID_OK to send the plainer ROSpec.
    int fallBackFrom(RefusedPart part, int status);

    // One inventory run: the AccessSpec (if any) bound to a fresh ROSpec, each
    // tag of its reports to onTag, until the reader reports the ROSpec's end.
    using TagHandler = std::function<int(const TagSeen &tag)>;
    int run(std::vector<Element> ops, std::uint16_t operationCount, const TargetTag &target, const TagHandler &onTag);
    // Runs single-tag OpSpecs on the first selected tag and hands its results to onResults.
    int runOnOneTag(std::vector<Element> ops,
                    const std::function<int(std::span<const Element *const> results)> &onResults);
    int readTransmitters(std::vector<Transmitter> &transmitters);
    // The frequencies the reader uses now (the hop table or fixed channel of its first antenna).
    int currentFrequencies(std::vector<std::uint32_t> &khz);

    LlrpLink link_;
    std::function<int()> replyMs_;
    Watch watched_;
    Capabilities caps_;
    Gen2Capabilities gen2Caps_;
    RFID_InventorySettings inventorySettings_;
    bool open_ = false;
    int enableMask_ = 0;
    TargetTag selection_;
    TagBuffer tags_;
    std::uint32_t nextSpecId_ = 1;
    AiStop aiStop_ = AiStop::TagObservation;
    ReportContent reportContent_;
    // Under the link: what the idle thread saw (RFID_OK, RFID_ERR_NOT_ANSWERING, a broken stream).
    LinkMonitor monitor_;
    std::uint64_t bytesSeenIdle_ = 0;
    int idleFailure_ = 0;
    IdleService idle_; // last: its thread ends before the rest goes
};

} // namespace korvan::reader::llrp
