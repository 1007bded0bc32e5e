#pragma once
// The library's calls over our own reader protocol (docs/protocol.md): one
// request frame and one reply frame per call.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "reader/Backend.h"
#include "reader/Transport.h"
#include "wire/Frame.h"
#include "wire/Payload.h"
#include "wire/TagRecords.h"

namespace korvan::reader {

class KorvanBackend : public Backend {
public:
    using Watch = std::function<int(const std::function<int()> &exchange, const std::function<int()> &probe)>;
    // overSocket: a reader that closes the connection before it answered anything refuses
    // it (RFID_ERR_REFUSED), as ours does while another client is connected.
    KorvanBackend(Transport &transport, std::function<int()> replyMs, Watch watched, bool overSocket = false);

    Protocol protocol() const override { return Protocol::Korvan; }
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
    int setSingleFastTagMode(unsigned char mode) override;
    int getSingleFastTagMode(unsigned char &mode) override;
    int setTestMode(unsigned char mode) override;
    int setOutPort(unsigned char port, unsigned char level) override;
    int getInPort(unsigned char port, unsigned char &level) override;
    int setNetwork(const ConstNetworkSettings &settings) override;
    int getNetwork(const NetworkSettings &settings) override;
    int resetReader() override;
    int setParameters(int address, std::span<const std::uint8_t> bytes) override;
    int getParameters(int address, std::span<std::uint8_t> bytes) override;

    int inventory(int &total) override;
    int multiTagRead(const RFID_ReadParams &params, int &total) override;
    int multiTagWrite(const RFID_WriteParams &params, int &total) override;
    int secRead(const WordAccess &access, unsigned char *data) override;
    int secWrite(const WordAccess &access, const unsigned char *data) override;
    int secLock(int area, const unsigned char password[4], int level) override;
    int killTag(const unsigned char password[4]) override;
    int selectTag(const TagSelection &selection) override;

    int fetchTags(int &count, unsigned char *buffer) override;
    int fetchTagReads(std::span<RFID_TagRead> reads, int &count) override;
    int clearTags() override;

private:
    using RequestWriter = std::function<void(wire::PayloadWriter &)>;
    // Reads the reply fields after the status; returns false (having written
    // no output) when they do not have the command's layout.
    using ReplyReader = std::function<bool(wire::PayloadReader &)>;

    // One request and its reply under the "not answering" rule.
    int command(wire::Command command, const RequestWriter &writeRequest, const ReplyReader &readReply);
    int command(wire::Command command, const RequestWriter &writeRequest = {});
    // Sends one request and waits for its reply. Returns 0 with `reply`
    // holding the fields after the status byte (valid until the next
    // exchange), the reader's status code when it is not ok, or a negative RFID_Result.
    int exchange(wire::Command command, const RequestWriter &writeRequest, std::span<const std::uint8_t> &reply);
    int awaitReply(std::uint8_t command, Clock::time_point deadline, std::span<const std::uint8_t> &reply);
    // Reply of the commands that fill the tag buffer: the record total.
    bool readTotal(wire::PayloadReader &fields, int &total);
    // One GetTagData exchange from the fetch position: hands at most `limit` of the records to
    // writeRecords and moves the position past them.
    using RecordWriter = std::function<void(wire::RecordKind kind, std::span<const wire::CompactRecord> records)>;
    int fetchRecords(int limit, const RecordWriter &writeRecords, int &count);

    Transport &transport_;
    std::function<int()> replyMs_;
    Watch watched_;
    wire::FrameParser parser_;
    std::vector<std::uint8_t> request_;
    std::uint8_t sequence_ = 0;
    bool overSocket_;
    bool answered_ = false; // a reply has come over this connection
    // Index of the next record of the reader's tag buffer to fetch.
    std::uint32_t fetchIndex_ = 0;
    // The bank layout of the records when a multi-tag read filled the tag buffer last.
    std::optional<RFID_ReadParams> readParams_;
};

} // namespace korvan::reader
