// RFID_ResultText: one static text per result code.
#include <algorithm>
#include <iterator>

#include "reader/RFID_StandardProtocol.h"
#include "wire/WireProtocol.h"

namespace {

using korvan::wire::Status;

// One row of the table: the code that is searched for and the text handed out for it. The texts
// are string literals, so a pointer to one stays valid for the whole run and the caller has
// nothing to free.
struct ResultText {
    int result;
    const char *text;
};

// Gives the int under which a status is filed. Being constexpr, it lets the whole table, and the
// order check below it, be worked out at compile time.
constexpr int code(Status status) { return static_cast<int>(status); }

// Sorted by result, for the binary search.
constexpr ResultText kResultTexts[] = {
    {RFID_ERR_NO_PORT, "the reader has no antenna port of that number"},
    {RFID_ERR_NO_HOST, "host not found"},
    {RFID_ERR_NO_DEVICE, "no such device"},
    {RFID_ERR_NO_LISTENER, "nothing listens at this address and port"},
    {RFID_ERR_REFUSED, "the reader is busy with another client"},
    {RFID_ERR_UNSUPPORTED, "the reader's protocol has no message for this call or value"},
    {RFID_ERR_NOT_ANSWERING, "the reader has stopped answering"},
    {RFID_ERR_REPLY, "malformed reply from the reader"},
    {RFID_ERR_CONNECTION, "connection failed"},
    {RFID_ERR_TIMEOUT, "no reply from the reader (time-out)"},
    {RFID_ERR_HANDLE, "no open connection"},
    {RFID_ERR_ARGUMENT, "argument refused by the library"},
    {RFID_OK, "success"},
    // Our own reader's status codes (docs/protocol.md).
    {code(Status::BadFrame), "bad frame"},
    {code(Status::UnknownCommand), "unknown command"},
    {code(Status::BadArgument), "bad argument"},
    {code(Status::NoTag), "no tag"},
    {code(Status::WrongPassword), "wrong password"},
    {code(Status::MemoryOverrun), "memory overrun"},
    {code(Status::MemoryLocked), "memory locked"},
    {code(Status::KillFailed), "kill failed (the kill password is zero)"},
    {code(Status::ReadOnly), "read-only parameter"},
    {code(Status::CommandFailed), "command failed"},
    // LLRP's status codes: M_ the message, P_ a parameter, A_ an argument, R_ the reader.
    {100, "M_ParameterError: a parameter of the message is in error"},
    {101, "M_FieldError: a field of the message is in error"},
    {102, "M_UnexpectedParameter: the message carries a parameter it may not carry"},
    {103, "M_MissingParameter: the message lacks a required parameter"},
    {104, "M_DuplicateParameter: the message carries a parameter more often than allowed"},
    {105, "M_OverflowParameter: the message carries more parameters than the reader can take"},
    {106, "M_OverflowField: a field of the message is beyond what the reader can take"},
    {107, "M_UnknownParameter: the message carries a parameter of unknown type"},
    {108, "M_UnknownField: a field of the message has an unknown value"},
    {109, "M_UnsupportedMessage: the reader does not support this message"},
    {110, "M_UnsupportedVersion: the reader does not support this LLRP version"},
    {111, "M_UnsupportedParameter: the reader does not support a parameter of the message"},
    {200, "P_ParameterError: a sub-parameter of a parameter is in error"},
    {201, "P_FieldError: a field of a parameter is in error"},
    {202, "P_UnexpectedParameter: a parameter carries a sub-parameter it may not carry"},
    {203, "P_MissingParameter: a parameter lacks a required sub-parameter"},
    {204, "P_DuplicateParameter: a parameter carries a sub-parameter more often than allowed"},
    {205, "P_OverflowParameter: a parameter carries more sub-parameters than the reader can take"},
    {206, "P_OverflowField: a field of a parameter is beyond what the reader can take"},
    {207, "P_UnknownParameter: a parameter carries a sub-parameter of unknown type"},
    {208, "P_UnknownField: a field of a parameter has an unknown value"},
    {209, "P_UnsupportedParameter: the reader does not support a sub-parameter of a parameter"},
    {300, "A_Invalid: an argument is invalid"},
    {301, "A_OutOfRange: an argument is out of range"},
    {401, "R_DeviceError: the reader failed in its hardware or firmware"},
};

// The binary search would miss rows if the table were out of order, and the order depends on
// constants defined in two headers, so a renumbered code or a row added in the wrong place stops
// the build here. Equal neighbours still pass; the search would then find only the first of them.
static_assert(std::ranges::is_sorted(kResultTexts, {}, &ResultText::result));

} // namespace

// Accepts any int and never returns null: a code without a row gets a fixed fallback text. It
// reads constant data only, so calls from several threads need no lock.
extern "C" const char *RFID_ResultText(int result)
{
    // Finds the first row whose code is not below the one asked for, which need not be a match:
    // 111 finds its own row, 150 stops at the row of 200, and 402 runs past the last row, 401.
    const auto found = std::ranges::lower_bound(kResultTexts, result, {}, &ResultText::result);
    // The end test has to come first, since for 402 there is no row to look at; the comparison
    // then turns away near misses such as 150.
    return found != std::end(kResultTexts) && found->result == result ? found->text : "unknown result code";
}
