#pragma once
#include <stdexcept>
#include <string>

// Why an operation on a reader stopped, in one line for a person: a call the
// reader refused or did not answer ("antenna query: no reply from the reader
// (time-out)"), or a value the reader holds that cannot be used.
struct ReaderFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "no reply from the reader (time-out)" and so on, for a library result code.
std::string ResultText(int result);

// Throws ReaderFailure("<what>: <result text>") unless result is 0.
void Require(int result, const std::string &what);
