#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/ReaderSettings.h"

// A command from P/R/command, checked in whole before anything reaches the reader:
// {"id":"42","command":"start"|"stop"|"info"|"config-get"|"config-set","keys":[…],"values":{…}}.
// Keys and values are korvan-cli's (core/ReaderSettings.h). A name given twice in one object, at any
// depth, is refused rather than taken as JSON parsers differ on it (first, last, or an error).
// How a command ended, for an answer that goes back over HTTP rather than to the response topic.
enum class CommandOutcome {
    Done,          // ok:true
    Refused,       // the checks refused it: nothing reached the reader
    NoSuchReader,  // the gateway has no reader of that id
    NotCarriedOut, // the reader could not take it or carry it out (not connected, busy, its call failed)
};
// Where the web console waits for a command's answer; called once, from any thread.
using CommandReply = std::function<void(CommandOutcome outcome, std::string answer)>;

struct GatewayCommand {
    enum class Kind { Start, Stop, Info, ConfigGet, ConfigSet };
    std::string id;
    Kind kind = Kind::Info;
    std::vector<std::string> keys; // config-get: the keys to read, every key when empty
    SettingValues values;          // config-set: checked assignments
    CommandReply reply;            // empty: the answer goes to the reader's response topic
};

// Why a command is not carried out; answered with ok:false, nothing sent to the reader.
struct CommandRefusal {
    std::string id; // the command's id when it had a readable one, else empty
    std::string reason;
};

std::variant<GatewayCommand, CommandRefusal> ParseGatewayCommand(std::string_view payload);
