/*
 * Turns the page's choices into the parameter blocks of a multi-tag run, and the packed data of a
 * read back into hex text per bank. BuildReadParams and ReadBankTexts are two ends of one
 * exchange: both walk the banks in the order RESERVE, EPC, TID, USER, so data must be split with
 * the params it was asked with. On the write side WriteDataCoversWords and BuildWriteParams take
 * the same zero-based list index for the word count.
 */
#include "gen2/MultiTagRun.h"

#include <algorithm>
#include <cstdio>

#include "core/HexText.h"

const RunModeTraits &RunModeOf(PageMode mode)
{
    // Static because the function hands out references that must outlive the call.
    static const RunModeTraits inventory{1, {"开始盘询!", "Start query!"}, {"停止盘询!", "Stop query!"}};
    static const RunModeTraits read{
        2, {"开始多标签读取!", "Start multi-tag read!"}, {"停止多标签读取!", "Stop multi-tag read!"}};
    static const RunModeTraits write{
        3, {"开始多标签写入!", "Start multi-tag write!"}, {"停止多标签写入!", "Stop multi-tag write!"}};
    switch (mode) {
    case PageMode::Read:
        return read;
    case PageMode::Write:
        return write;
    case PageMode::Inventory:
        break;
    }
    return inventory;
}

int IntervalMs(int index)
{
    static constexpr std::array<int, 8> intervals{10, 20, 50, 100, 200, 300, 400, 500};
    return index >= 0 && index < static_cast<int>(intervals.size()) ? intervals[index] : 50;
}

RFID_ReadParams BuildReadParams(const std::array<BankRequest, 4> &banks)
{
    RFID_ReadParams params{};
    int32_t *fields[4][2] = {{&params.reserveStart, &params.reserveWords},
                             {&params.epcStart, &params.epcWords},
                             {&params.tidStart, &params.tidWords},
                             {&params.userStart, &params.userWords}};
    for (int bank = 0; bank < 4; ++bank) {
        if (!banks[bank].asked)
            continue;
        // Bit n of the mask is bank n: asking for EPC and TID gives 2 | 4 = 6. A bank not asked
        // for keeps start and words at zero.
        params.bankMask |= 1 << bank;
        *fields[bank][0] = banks[bank].start;
        *fields[bank][1] = banks[bank].words;
    }
    return params;
}

RFID_WriteParams BuildWriteParams(int bank, int start, int wordsIndex, const std::string &dataText)
{
    RFID_WriteParams params{};
    params.bank = bank;
    params.startWord = start;
    // The list starts at one word, so index 5 sends 6 words and -1 (no choice) gives 0.
    params.wordCount = wordsIndex + 1;
    HexToBytes(params.data, sizeof params.data, dataText);
    return params;
}

bool WriteDataCoversWords(const std::string &dataText, int wordsIndex)
{
    const std::size_t bytesGiven = (dataText.size() + 1) / 2; // an odd last digit still makes a byte
    // The lower bound of 0 keeps a negative index from becoming a huge unsigned number. Index 1
    // means 2 words, so 4 bytes: "12345" gives only 3 and is refused.
    return bytesGiven >= 2 * static_cast<std::size_t>(std::max(wordsIndex + 1, 0));
}

BankTexts ReadBankTexts(const TagRead &read, const RFID_ReadParams &params)
{
    const int32_t words[4] = {params.reserveWords, params.epcWords, params.tidWords, params.userWords};
    BankTexts texts;
    const int size = static_cast<int>(read.data.size());
    int offset = 0;
    for (int bank = 0; bank < 4; ++bank) {
        if (!(params.bankMask & (1 << bank)))
            continue;
        // Never read past the data, whatever word counts were asked for.
        const int bytes = std::clamp(2 * words[bank], 0, size - offset);
        // With 6 EPC and 4 TID words asked, EPC takes bytes 0 to 11 and TID 12 to 19; if only 16
        // bytes came, TID gets the last 4.
        texts[bank] = BytesToHex(read.data.data() + offset, bytes);
        offset += bytes;
    }
    return texts;
}

std::string FieldCountLine(PageMode mode, int seen, int accessed, int languageFlag)
{
    const bool write = mode == PageMode::Write;
    char line[160];
    if (languageFlag == 0)
        std::snprintf(line, sizeof line,
                      write ? "多标签写入: 场内发现%d个标签，已写入%d个!" : "多标签读取: 场内发现%d个标签，已读取%d个!",
                      seen, accessed);
    else
        std::snprintf(line, sizeof line,
                      write ? "Multi-tag write: %d tag(s) seen in the field, %d written!"
                            : "Multi-tag read: %d tag(s) seen in the field, %d read!",
                      seen, accessed);
    return line;
}
