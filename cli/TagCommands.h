#pragma once
#include <string>
#include <vector>

// korvan-cli read|write|lock|kill READER ...: one operation on the tag in the field.
int RunTagRead(const std::vector<std::string> &words);
int RunTagWrite(const std::vector<std::string> &words);
int RunTagLock(const std::vector<std::string> &words);
int RunTagKill(const std::vector<std::string> &words);
extern const char *const kReadHelp;
extern const char *const kWriteHelp;
extern const char *const kLockHelp;
extern const char *const kKillHelp;
