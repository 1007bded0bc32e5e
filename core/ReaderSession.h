#pragma once
#include <functional>
#include <string>

#include "core/FailureExplanation.h"
#include "core/FreqPointList.h"
#include "core/Language.h"
#include "core/ReaderConnection.h"
#include "core/ReaderLibrary.h"
#include "core/ReaderResponsiveness.h"
#include "core/SystemLog.h"

// Everything about one reader: its connection, the library calls made to it
// (each result noticed by its responsiveness, a failure explained below its
// line in the log, a broken connection told to its listener), its log in its
// language, and the settings the pages keep between calls. A program serves as
// many readers as it has sessions; nothing about a reader is kept anywhere else.
class ReaderSession final : private ReaderCallObserver {
public:
    explicit ReaderSession(int languageFlag = 0);
    ReaderSession(const ReaderSession &) = delete;
    ReaderSession &operator=(const ReaderSession &) = delete;

    ReaderLibrary &library() { return library_; }

    // The one way to connect: opens the reader at the address (RFID_Open's forms, reader/Address.h) through
    // the library table and makes it this session's connection, with its handles, connected and answering.
    // A connection still open is closed first. RFID_OK, RFID_ERR_ARGUMENT for a text that is no reader
    // address (the library is not called then), or the open's failure, which leaves the session unconnected.
    int open(const std::string &address);
    // Closes the session's connection (RFID_Close) and forgets it: RFID_OK, or RFID_ERR_HANDLE when none is
    // open. A close that the library refuses for another reason leaves the connection as it was.
    int close();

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
    // reader does not support the setting, and logs no failure line for such a call.
    bool succeeded(int result);
    // Whether the last reader call failed as one the reader's protocol has no message for.
    bool lastCallUnsupported() const { return lastResult_ == RFID_ERR_UNSUPPORTED; }
    // The result the next failure line explains when the calls after it only tidied up (an aimed
    // operation sets the reader's selection back): the operator asked for the operation.
    void explainFailureOf(int result) { failureExplanation_.callEnded(result); }

    // Called once per connection when a command finds it broken (the reader
    // closed or reset it, the serial device went away): RFID_ERR_CONNECTION.
    // Called from within that library call; the listener should act later.
    void setConnectionLostListener(std::function<void()> listener) { connectionLost_ = std::move(listener); }

    // What the frequency Set sends: written by a region Set, by Add in a frequency point
    // dialog and by a successful frequency query (the reader's own list).
    FreqPointList freqPointSelection;
    // What the reader reported at the last frequency query; pre-checks every new frequency point dialog.
    FreqPointList readerFreqPoints;

private:
    void callEnded(int result, bool opensOrCloses) override;

    SystemLog log_;
    ReaderResponsiveness responsiveness_{log_};
    FailureExplanation failureExplanation_;
    ReaderLibrary library_{static_cast<ReaderCallObserver &>(*this)};
    ReaderConnection connection_;
    ReaderHandles unsupportedToldFor_{-1, -1};
    int lastResult_ = RFID_OK;
    bool lostTold_ = false;
    std::function<void()> connectionLost_;
};
