/*
 * Turns the integer result of a reader call into one line of text and, for anything but success,
 * into an exception that carries it. The named library results are matched first, then the status
 * codes a reader sends, and a number is printed for whatever is left, so an unexpected result
 * still gets a message.
 */
#include "cli/Failure.h"

#include <iterator>

#include "reader/RFID_StandardProtocol.h"

std::string ResultText(int result)
{
    switch (result) {
    case RFID_OK:
        return "success";
    case RFID_ERR_ARGUMENT:
        return "argument refused by the library";
    case RFID_ERR_HANDLE:
        return "no open connection";
    case RFID_ERR_TIMEOUT:
        return "no reply from the reader (time-out)";
    case RFID_ERR_CONNECTION:
        return "connection failed";
    case RFID_ERR_REPLY:
        return "malformed reply from the reader";
    case RFID_ERR_NOT_ANSWERING:
        return "the reader has stopped answering";
    default:
        break;
    }
    // The reader's status codes (docs/protocol.md).
    static const char *const kStatusTexts[] = {nullptr,
                                               "bad frame",
                                               "unknown command",
                                               "bad argument",
                                               "no tag",
                                               "wrong password",
                                               "memory overrun",
                                               "memory locked",
                                               "kill failed (the kill password is zero)",
                                               "read-only parameter"};
    // This code lies beyond the end of the table, whose indexes run from 0 to 9, so it needs its
    // own test.
    constexpr int kCommandFailed = 0x0F;
    if (result == kCommandFailed)
        return "the reader answered: command failed";
    // The lower bound keeps the null entry at index 0 from being appended to a string. A result of
    // 4 gives "the reader answered: no tag", while 10 falls through to "the reader answered status
    // 10".
    if (result > 0 && result < static_cast<int>(std::size(kStatusTexts)))
        return std::string("the reader answered: ") + kStatusTexts[result];
    return result > 0 ? "the reader answered status " + std::to_string(result)
                      : "library error " + std::to_string(result);
}

void Require(int result, const std::string &what)
{
    if (result != RFID_OK)
        throw ReaderError(what + ": " + ResultText(result));
}
