#pragma once
// Tells a reader that has gone silent from one that is merely idle, while no
// call talks to it. A reader that sends KEEPALIVEs shows its period; when
// nothing at all has come for three periods, one probe request goes out, and
// when nothing comes within the reply time-out after it either, the reader is
// silent. A reader that sends no keepalives cannot be told from an idle one
// without asking it, so it is left to the next call.
#include <chrono>
#include <optional>

#include "reader/Transport.h"

namespace korvan::reader::llrp {

class LinkMonitor {
public:
    enum class Verdict { Fine, Probe, Silent };

    // One look, on each idle pass: when the reader last sent a keepalive, and
    // whether anything arrived since the last look.
    Verdict look(Clock::time_point now, Clock::time_point lastKeepalive, bool heard);
    // The probe went out; its answer is due by `deadline`.
    void probed(Clock::time_point deadline) { probeDue_ = deadline; }
    // A call talked to the reader: it is heard from now on.
    void heardAt(Clock::time_point now);

private:
    Clock::time_point previousKeepalive_{};
    std::optional<Clock::duration> period_;
    std::optional<Clock::time_point> lastHeard_;
    std::optional<Clock::time_point> probeDue_;
};

} // namespace korvan::reader::llrp
