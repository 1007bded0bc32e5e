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

// Why a reader call failed, for an operator in the window's language (0 Chinese, else English): what a tag
// answered ("the tag answered: memory locked"), that no tag answered, that the tag did not accept the
// password, or else what the reader or the library said.
std::string FailureReason(int result, int languageFlag);
// The line that goes below a failure line in a log: the reason, indented ("    no tag answered",
// "    原因: 没有标签应答").
std::string FailureReasonLine(int result, int languageFlag);
