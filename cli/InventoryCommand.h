#pragma once
#include <string>
#include <vector>

// korvan-cli inventory READER [--seconds S | --rounds N] [--interval MS] [--format F] [--unique] [--decode]
//                      [--session N] [--target T] [--population N] [--mode INDEX] [--select F]...
int RunInventory(const std::vector<std::string> &words);
extern const char *const kInventoryHelp;
