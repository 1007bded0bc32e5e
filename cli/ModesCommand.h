#pragma once
#include <string>
#include <vector>

// korvan-cli modes READER: the reader's RF modes, as csv.
int RunModes(const std::vector<std::string> &words);
extern const char *const kModesHelp;
