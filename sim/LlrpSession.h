#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "llrp/StreamFramer.h"
#include "sim/LinkProtocol.h"
#include "sim/LlrpHandler.h"
#include "sim/LlrpReader.h"
#include "sim/Options.h"

namespace sim {

// LLRP on one TCP connection: the greeting, requests and their answers,
// keepalives, and the reports of the ROSpecs that run meanwhile.
class LlrpSession : public LinkProtocol {
public:
    LlrpSession(LlrpReader &llrp, const Options &options);
    ~LlrpSession() override;

    // The greeting: READER_EVENT_NOTIFICATION with a successful ConnectionAttemptEvent.
    std::vector<Outgoing> start(Clock::time_point now);
    // What a second client gets before it is closed.
    static std::vector<uint8_t> refusal();

    std::vector<Outgoing> receive(std::span<const uint8_t> bytes, Clock::time_point now) override;
    std::optional<Clock::time_point> nextDue() const override;
    std::vector<Outgoing> onDue(Clock::time_point now) override;
    // The header's version field spoilt (6 instead of 1): the client refuses the message
    // but can still find the next one by its length.
    void corrupt(std::vector<uint8_t> &message) const override;

private:
    void send(LlrpReader::Messages messages, std::vector<Outgoing> &out, bool closeAfterLast = false);
    void scheduleKeepalive(Clock::time_point now);

    const Options &options_;
    LlrpReader &llrp_;
    LlrpHandler handler_;
    korvan::llrp::StreamFramer framer_;
    uint32_t nextMessageId_ = 1;
    int messagesReceived_ = 0;
    uint32_t keepalivePeriodMs_ = 0;
    std::optional<Clock::time_point> nextKeepalive_;
};

} // namespace sim
