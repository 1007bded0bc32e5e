#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/Language.h"

// Says why a reader call failed, on the line below the failure line a page
// logs for it ("Tag read failed", then "    the reader answered: memory
// overrun"). The pages keep their own lines; their session passes every
// message through here (ReaderSession).
class FailureExplanation {
public:
    // The result of a reader command or open: a failure waits for its line, a
    // success forgets the failure before it.
    void callEnded(int result);
    // The failed call was a setting the session has just said the reader does
    // not support: that notice stands in for the call's failure line.
    void toldUnsupported();

    // The lines to log for a message: the message itself, after a failure line
    // followed once by the indented reason of the call that failed.
    std::vector<std::string> linesFor(const MessagePair &message, int language);

    // Whether a message reports a failure: "…失败…" / "… fail …" as every page words one.
    static bool IsFailureLine(const MessagePair &message);

private:
    std::optional<int> failed_;
    bool toldUnsupported_ = false;
};
