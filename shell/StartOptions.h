#pragma once
#include <QString>
#include <QStringList>
#include <optional>

#include "shell/ConnectionSettings.h"

// What the command line asks of this run of korvan:
//   --connect ADDRESS   fill in the connection fields and connect at start to ADDRESS as written, in
//                       the forms RFID_Open takes (reader/Address.h): korvan://HOST[:PORT] (4001),
//                       llrp://HOST[:PORT] (5084), tcp://HOST[:PORT] (4001), serial://PATH[?baud=RATE] (115200)
//   --language zh|en    captions and log in this language instead of Language.dat's
struct StartOptions {
    std::optional<ConnectionChoice> connect;
    std::optional<int> language; // a Language.dat flag: 0 Chinese, 1 English
    bool help = false;
    QString error; // set when the words are not understood: nothing else is to be used
};

StartOptions ParseStartOptions(const QStringList &words);

// The connection an RFID_Open address names; nothing when it is malformed, and then *problem says why.
std::optional<ConnectionChoice> ParseConnectAddress(const QString &address, QString *problem = nullptr);

extern const char *const kStartUsage;
