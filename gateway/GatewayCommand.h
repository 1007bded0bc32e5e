#pragma once
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/ReaderSettings.h"

// A command from P/R/command, checked in whole before anything reaches the reader:
// {"id":"42","command":"start"|"stop"|"info"|"config-get"|"config-set","keys":[…],"values":{…}}.
// Keys and values are korvan-cli's (core/ReaderSettings.h). A name given twice in one object, at any
// depth, is refused rather than taken as JSON parsers differ on it (first, last, or an error).
struct GatewayCommand {
    enum class Kind { Start, Stop, Info, ConfigGet, ConfigSet };
    std::string id;
    Kind kind = Kind::Info;
    std::vector<std::string> keys; // config-get: the keys to read, every key when empty
    SettingValues values;          // config-set: checked assignments
};

// Why a command is not carried out; answered with ok:false, nothing sent to the reader.
struct CommandRefusal {
    std::string id; // the command's id when it had a readable one, else empty
    std::string reason;
};

std::variant<GatewayCommand, CommandRefusal> ParseGatewayCommand(std::string_view payload);
