/*
 * Carries out one operation on a tag and reports it as texts for the page. RunSingleTagOperation
 * wraps session and target in an AimedCall, runOperation turns the password into bytes and picks
 * the operation's function, and that function makes its library call through the AimedCall. The
 * result chooses the log line and stays in the AimedCall, where it later decides on the target
 * line. Nothing here checks the password's length: the caller asks PasswordLengthValid first.
 * ChipLogLine stands apart and works on the hex text a read has returned.
 */
#include "gen2/SingleTagOperation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "core/HexText.h"
#include "core/ReaderSession.h"
#include "epc/Decode.h"
#include "epc/Tid.h"
#include "reader/RFID_StandardProtocol.h"

namespace {
// Two hex digits per byte, so 8 characters fill the 4 password bytes.
constexpr int kPasswordCharacters = 8;
constexpr int kTidBank = 2;

using DataBuffer = std::array<std::uint8_t, RFID_SINGLE_TAG_BUFFER>;

// Makes an operation's library call on the target tag (or on any tag) and keeps its result.
class AimedCall {
public:
    AimedCall(ReaderSession &session, const TagTarget &target) : session_(session), target_(target) {}
    int operator()(const std::function<int()> &call) { return result_ = OnTarget(session_, target_, call); }
    int result() const { return result_; }

private:
    // Both are references, so session and target must outlive this object; RunSingleTagOperation
    // keeps it only for its own duration.
    ReaderSession &session_;
    const TagTarget &target_;
    // Stays RFID_OK when the operation ends before its library call, as a write with data of the
    // wrong length does.
    int result_ = RFID_OK;
};

// Only 0 counts as success. The pair keeps both languages, so the choice between them is left to
// whoever shows the line.
MessagePair chosen(int result, MessagePair success, MessagePair failure) { return result == 0 ? success : failure; }

SingleTagOutcome secureRead(ReaderSession &session, AimedCall &call, const SingleTagFields &f,
                            const std::uint8_t *password)
{
    const ReaderHandles h = session.handles();
    DataBuffer data{};
    const int result = call([&] {
        return session.library().GEN2_SecRead(h.serial, h.socket, f.bank, password, f.start, f.words, data.data(),
                                              kReaderAddress);
    });
    SingleTagOutcome outcome{
        {}, chosen(result, {"标签读取成功", "Tag read success"}, {"标签读取失败", "Tag read failed"}), {}, {}};
    // A word is 2 bytes: 6 words give 12 bytes, shown as 24 hex digits, and the count is capped at
    // the buffer's size. After a failure the text is empty but still set, which tells the page to
    // empty its field; the other operations leave dataRead unset.
    outcome.dataRead =
        result == 0 ? BytesToHex(data.data(), std::min<int>(2 * f.words, RFID_SINGLE_TAG_BUFFER)) : std::string();
    return outcome;
}

SingleTagOutcome secureWrite(ReaderSession &session, AimedCall &call, const SingleTagFields &f,
                             const std::uint8_t *password)
{
    // A word takes 4 hex digits, so 6 words need exactly 24 characters. The signed comparison
    // matters for words = -1: it asks for -4 characters, which no text has, so a write without a
    // chosen length is refused here. Only the message box text is set then, already in the
    // session's language.
    if (static_cast<long long>(f.data.size()) != 4LL * f.words)
        return {session.text(kWriteLengthMessage), {}, {}, {}};
    const ReaderHandles h = session.handles();
    // Zeroed first, so that bytes the text does not fill are defined.
    DataBuffer data{};
    HexToBytes(data.data(), data.size(), f.data);
    const int result = call([&] {
        return session.library().GEN2_SecWrite(h.serial, h.socket, f.bank, password, f.start, f.words, data.data(),
                                               kReaderAddress);
    });
    return {{}, chosen(result, {"标签写入成功", "Tag write success"}, {"标签写入失败", "Tag write failed"}), {}, {}};
}

SingleTagOutcome secureLock(ReaderSession &session, AimedCall &call, const SingleTagFields &f,
                            const std::uint8_t *password)
{
    const ReaderHandles h = session.handles();
    const int result = call([&] {
        return session.library().GEN2_SecLock(h.serial, h.socket, f.lockArea, password, f.lockLevel, kReaderAddress);
    });
    return {{}, chosen(result, {"标签锁定成功", "Tag lock success"}, {"标签锁定失败", "Tag lock failed"}), {}, {}};
}

SingleTagOutcome kill(ReaderSession &session, AimedCall &call, const std::uint8_t *password)
{
    const ReaderHandles h = session.handles();
    const int result =
        call([&] { return session.library().GEN2_KillTag(h.serial, h.socket, password, kReaderAddress); });
    return {{}, chosen(result, {"标签销毁成功", "Tag kill success"}, {"标签销毁失败", "Tag kill failed"}), {}, {}};
}

SingleTagOutcome runOperation(ReaderSession &session, AimedCall &call, SingleTagOperation operation,
                              const SingleTagFields &fields)
{
    std::uint8_t password[4];
    HexToBytes(password, sizeof password, fields.password);
    switch (operation) {
    case SingleTagOperation::Read:
        return secureRead(session, call, fields, password);
    case SingleTagOperation::Write:
        return secureWrite(session, call, fields, password);
    case SingleTagOperation::Lock:
        return secureLock(session, call, fields, password);
    case SingleTagOperation::Kill:
        break;
    }
    return kill(session, call, password);
}
} // namespace

bool PasswordLengthValid(int characters) { return characters == kPasswordCharacters; }

std::string TargetMissingLine(const std::vector<std::uint8_t> &epc, int languageFlag)
{
    const std::string hex = BytesToHex(epc.data(), static_cast<int>(epc.size()));
    return languageFlag == 0 ? "目标标签 " + hex + " 没有应答" : "The target tag " + hex + " did not answer";
}

SingleTagOutcome RunSingleTagOperation(ReaderSession &session, SingleTagOperation operation,
                                       const SingleTagFields &fields, const TagTarget &target)
{
    AimedCall call(session, target);
    SingleTagOutcome outcome = runOperation(session, call, operation, fields);
    // The line needs a chosen target, a call that was really made (log is unset after a refused
    // input) and the result that no tag answered. Other failures keep their failure line alone.
    if (target && outcome.log && call.result() == kNoTagAnswered)
        outcome.targetLine = TargetMissingLine(*target, session.language());
    return outcome;
}

std::optional<std::string> ChipLogLine(const SingleTagFields &fields, const std::string &dataRead, int languageFlag)
{
    // The chip's maker and model stand at the very start of the TID bank, so a read that starts at
    // a later word cannot name the chip.
    if (fields.bank != kTidBank || fields.start != 0)
        return std::nullopt;
    const auto bytes = korvan::epc::parseHex(dataRead);
    // Text that is not hex and bytes that do not decode as a TID both end without a line.
    const auto tid = bytes ? korvan::epc::decodeTid(*bytes) : std::nullopt;
    if (!tid)
        return std::nullopt;
    return (languageFlag == 0 ? "芯片: " : "Chip: ") + korvan::epc::chipName(*tid);
}
