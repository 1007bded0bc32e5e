#pragma once
#include <array>
#include <string>

#include "core/Language.h"
#include "core/TagRead.h"
#include "gen2/TagList.h"
#include "reader/RFID_StandardProtocol.h"

// The pieces of a multi-tag run that need no window: timers and messages of
// each mode, the parameter blocks and the bank data of a multi-tag read.

inline constexpr int kSecondsTimer = 4;
inline constexpr int kFetchTimer = 5; // the next slice of a cycle under way

struct RunModeTraits {
    int timerId;
    MessagePair start;
    MessagePair stop;
};
const RunModeTraits &RunModeOf(PageMode mode);
inline constexpr int kReadWritePeriodMs = 100;
// The inventory period for an index of the interval list; 50 ms for an index outside it.
int IntervalMs(int index);

// One bank of a multi-tag read, in the order RESERVE, EPC, TID, USER.
struct BankRequest {
    bool asked = false;
    int start = 0;
    int words = 0;
};
RFID_ReadParams BuildReadParams(const std::array<BankRequest, 4> &banks);
// The data area holds 20 bytes; text beyond them is dropped and bytes the text does not give stay zero.
RFID_WriteParams BuildWriteParams(int bank, int start, int wordsIndex, const std::string &dataText);

// Whether the write data text gives the 2 bytes of every word the write sends: shorter text
// would write zero bytes to every tag in the field.
bool WriteDataCoversWords(const std::string &dataText, int wordsIndex);

// The bank data of a multi-tag read, laid out back to back in the read's data.
BankTexts ReadBankTexts(const TagRead &read, const RFID_ReadParams &params);

// Logged once in a read or write run: the tags seen in the field beside those read or written, so
// that a tag left out for its access password is not taken for an absent one.
std::string FieldCountLine(PageMode mode, int seen, int accessed, int languageFlag);
