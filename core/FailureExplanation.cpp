/*
 * Keeps the last call's failed result until a failure line comes by, then adds its reason once;
 * other messages pass through and leave it waiting.
 */
#include "core/FailureExplanation.h"

#include <cstring>

#include "core/ReaderFailure.h"
#include "reader/RFID_StandardProtocol.h"

void FailureExplanation::callEnded(int result)
{
    toldUnsupported_ = false;
    if (result == RFID_OK)
        failed_.reset();
    else
        failed_ = result;
}

void FailureExplanation::toldUnsupported() { toldUnsupported_ = failed_ == RFID_ERR_UNSUPPORTED; }

std::vector<std::string> FailureExplanation::linesFor(const MessagePair &message, int language)
{
    if (!failed_ || !IsFailureLine(message))
        return {message.pick(language)};
    const int result = *failed_;
    // Cleared before the notice check, so a dropped line also uses up the failure and gives no
    // reason later.
    failed_.reset();
    if (toldUnsupported_)
        return {};
    return {message.pick(language), FailureReasonLine(result, language)};
}

bool FailureExplanation::IsFailureLine(const MessagePair &message)
{
    return std::strstr(message.chinese, "失败") != nullptr || std::strstr(message.english, "fail") != nullptr;
}
