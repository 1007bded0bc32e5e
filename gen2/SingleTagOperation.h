#pragma once
#include <optional>
#include <string>

#include "core/Language.h"
#include "core/TagTarget.h"

class ReaderSession;

// One secure read, secure write, lock or kill of the tag in the field.
enum class SingleTagOperation { Read, Write, Lock, Kill };

// The single-tag fields as taken from the page; texts one byte per character.
// A list without a choice gives -1, which is passed on as it is.
struct SingleTagFields {
    int bank = -1;
    int start = -1;
    int words = -1;
    std::string password;
    std::string data;
    int lockArea = -1;
    int lockLevel = -1;
};

struct SingleTagOutcome {
    std::string messageBox;                // set when an input check failed: nothing was sent or logged
    std::optional<MessagePair> log;        // the outcome line
    // After a read, what the Value field shows: the hex text of the data read, empty when the read failed
    // (the data of the tag read before must not pass for this tag's).
    std::optional<std::string> dataRead;
    std::optional<std::string> targetLine; // after the failure line when the target tag did not answer
};

// Shown in Chinese in both languages.
inline constexpr const char *kPasswordLengthMessage = "执行密码长度必须为4字节!";
inline constexpr MessagePair kWriteLengthMessage{"写入标签的数据与写入的长度不匹配!请检查后重试",
                                                 "the data input is incorrect length,please check and try again"};

// The password edit must show exactly 8 characters (4 bytes) before anything is sent.
bool PasswordLengthValid(int characters);

// The line after a failure line when the targeted tag was not among those that answered.
std::string TargetMissingLine(const std::vector<std::uint8_t> &epc, int languageFlag);

// Without a target the operation acts on whichever tag the reader picks.
SingleTagOutcome RunSingleTagOperation(ReaderSession &session, SingleTagOperation operation,
                                       const SingleTagFields &fields, const TagTarget &target = {});

// After a read from the TID bank's start: the log line naming its chip
// ("芯片: Impinj Monza R6" / "Chip: Impinj Monza R6", numbers when unknown).
std::optional<std::string> ChipLogLine(const SingleTagFields &fields, const std::string &dataRead, int languageFlag);
