#pragma once
#include <stdexcept>
#include <string>

#include "core/ReaderFailure.h" // Require: a reader call that failed ends the command with status 1

// The two ways a command fails, each with its exit status; the message is one line for standard error.
enum ExitStatus : int { kExitOk = 0, kExitReaderFailed = 1, kExitUsage = 2 };

// Bad usage: unknown option, missing or malformed value. Nothing was sent to a reader.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command failed after its usage was checked: a socket or file could not
// be used, or no reader answered a discovery. A reader call that failed is a
// ReaderFailure; both end the command with status 1.
struct ReaderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
