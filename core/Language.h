#pragma once
#include <string>

// A language flag as ./Language.dat holds it. Messages: 0 is Chinese,
// anything else English. Control captions: 0 Chinese, 1 English, any other
// value keeps a window's template captions. Each reader session carries its
// own (ReaderSession::language()).

// Scans one "%d" integer from the first few bytes of the file; returns
// fallback when the file is missing, unreadable, not a regular file (a FIFO
// or a device is never opened for reading) or does not start with an integer.
int ReadLanguageFile(const std::string &path, int fallback = 0);

// The Chinese and English text of one outcome.
struct MessagePair {
    const char *chinese;
    const char *english;
    std::string pick(int languageFlag) const { return languageFlag == 0 ? chinese : english; }
};

enum class CaptionSet { Template, Chinese, English };
CaptionSet CaptionSetFor(int languageFlag);
