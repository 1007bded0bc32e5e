#pragma once
// Whether the reader behind one connection answers, the same for every wire
// protocol. Once a call has waited out its reply time-out, the connection is
// "not answering": later calls fail at once with RFID_ERR_NOT_ANSWERING instead
// of each waiting out the time-out again, so a silent reader costs its caller
// one time-out and not one per call. At most once per probe interval one call
// first sends the backend's cheap probe request; when the reader answers it,
// the mark is gone and the call goes ahead.
#include <chrono>
#include <functional>

#include "reader/RFID_StandardProtocol.h"
#include "reader/Transport.h"

namespace korvan::reader {

class ReplyWatch {
public:
    using Now = std::function<Clock::time_point()>;
    static constexpr std::chrono::milliseconds kProbeInterval{RFID_PROBE_INTERVAL_MS};

    explicit ReplyWatch(Now now = &Clock::now) : now_(std::move(now)) {}

    // Runs one exchange under the rule. Both functions return an RFID_Result
    // (or the reader's status); `probe` sends a request that any answering
    // reader answers quickly and that changes nothing on it.
    int run(const std::function<int()> &exchange, const std::function<int()> &probe);

    bool answering() const { return answering_; }

private:
    void markSilent();

    Now now_;
    bool answering_ = true;
    Clock::time_point nextProbe_{};
};

} // namespace korvan::reader
