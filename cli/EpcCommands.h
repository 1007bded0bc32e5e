#pragma once
#include <optional>
#include <string>
#include <vector>

// korvan-cli epc decode HEX... | epc encode TAG-URI | epc encode --scheme S ...
int RunEpc(const std::vector<std::string> &words);
extern const char *const kEpcHelp;

// korvan-cli tid decode HEX...
int RunTid(const std::vector<std::string> &words);
extern const char *const kTidHelp;

// One JSON object for an EPC's identity, without newline; nullopt when the
// text is not whole bytes of hex. "scheme" is null for an EPC that is not GS1.
std::optional<std::string> EpcJson(const std::string &hex);
// The same for a TID bank; nullopt also when it is shorter than 32 bits.
std::optional<std::string> TidJson(const std::string &hex);
