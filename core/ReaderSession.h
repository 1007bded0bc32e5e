#pragma once
#include <string>

#include "core/FreqPointList.h"
#include "core/Language.h"
#include "core/ReaderConnection.h"
#include "core/ReaderLibrary.h"
#include "core/ReaderResponsiveness.h"
#include "core/SystemLog.h"

// Everything about one reader: its connection, the library calls made to it
// (each result noticed by its responsiveness), its log in its language, and
// the settings the pages keep between calls. A program serves as many readers
// as it has sessions; nothing about a reader is kept anywhere else.
class ReaderSession {
public:
    explicit ReaderSession(int languageFlag = 0);
    ReaderSession(const ReaderSession &) = delete;
    ReaderSession &operator=(const ReaderSession &) = delete;

    ReaderLibrary &library() { return library_; }
    ReaderConnection &connection() { return connection_; }
    const ReaderHandles &handles() const { return connection_.handles; }
    ReaderResponsiveness &responsiveness() { return responsiveness_; }
    SystemLog &log() { return log_; }
    const SystemLog &log() const { return log_; }

    // The language of the session's log and of the windows that show it.
    int language() const { return log_.language(); }
    void setLanguage(int languageFlag) { log_.setLanguage(languageFlag); }
    std::string text(const MessagePair &message) const { return message.pick(language()); }

    // Whether a reader call succeeded (result 0). A reader whose protocol has no
    // message for a setting (LLRP has none for the network port, the parameter
    // memory, the relay, the reset, ...) fails such calls with
    // RFID_ERR_UNSUPPORTED: the session then says once per connection that the
    // reader does not support the setting; each call's own failure line follows.
    bool succeeded(int result);

    // What the frequency Set sends: written by a region Set, by Add in a frequency point
    // dialog and by a successful frequency query (the reader's own list).
    FreqPointList freqPointSelection;
    // What the reader reported at the last frequency query; pre-checks every new frequency point dialog.
    FreqPointList readerFreqPoints;

private:
    SystemLog log_;
    ReaderResponsiveness responsiveness_{log_};
    ReaderLibrary library_{responsiveness_};
    ReaderConnection connection_;
    ReaderHandles unsupportedToldFor_{-1, -1};
};
