#pragma once
#include <string>
#include <vector>

// korvan-cli config get|set|export|import READER ...
int RunConfig(const std::vector<std::string> &words);
extern const char *const kConfigHelp;
