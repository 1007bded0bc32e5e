#pragma once
#include <string>
#include <vector>

// korvan-cli discover [--timeout S] [--broadcast ADDR] [--port N] [--reply-port N]
int RunDiscover(const std::vector<std::string> &words);
extern const char *const kDiscoverHelp;
