#pragma once
#include "core/Language.h"
#include "core/SystemLog.h"

// The two log lines of an operation: one for success, one for failure.
struct Outcome {
    MessagePair success;
    MessagePair failure;
    void log(SystemLog &log, bool ok) const { log.append(ok ? success : failure); }
};
