#pragma once
#include <string>
#include <vector>

// korvan-cli read|write|lock|kill|write-epc READER ...: one operation on the tag in the field.
int RunTagRead(const std::vector<std::string> &words);
int RunTagWrite(const std::vector<std::string> &words);
int RunTagLock(const std::vector<std::string> &words);
int RunTagKill(const std::vector<std::string> &words);
int RunWriteEpc(const std::vector<std::string> &words); // write-epc: a GS1 EPC from its tag URI
extern const char *const kReadHelp;
extern const char *const kWriteHelp;
extern const char *const kLockHelp;
extern const char *const kKillHelp;
extern const char *const kWriteEpcHelp;
