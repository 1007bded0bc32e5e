#pragma once
#include <stdexcept>
#include <string>

// The two ways a command fails, each with its exit status; the message is one line for standard error.
enum ExitStatus : int { kExitOk = 0, kExitReaderFailed = 1, kExitUsage = 2 };

// Bad usage: unknown option, missing or malformed value. Nothing was sent to a reader.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reader failed, refused or did not answer, or a file could not be written.
struct ReaderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "no reply from the reader (time-out)" and so on, for a library result code.
std::string ResultText(int result);

// Throws ReaderError("<what>: <result text>") unless result is 0.
void Require(int result, const std::string &what);
