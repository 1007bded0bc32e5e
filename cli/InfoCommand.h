#pragma once
#include <string>
#include <vector>

// korvan-cli info READER
int RunInfo(const std::vector<std::string> &words);
extern const char *const kInfoHelp;
