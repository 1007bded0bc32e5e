#pragma once
#include <functional>
#include <string_view>
#include <utility>

#include "reader/RFID_StandardProtocol.h"

// Told the result of every call made through a session's library table (ReaderSession).
class ReaderCallObserver {
public:
    // opensOrCloses: an open or a close (RFID_Open, RFID_Close, Serial_, Socket_), whose result is not a command's.
    virtual void callEnded(int result, bool opensOrCloses) = 0;

protected:
    ~ReaderCallObserver() = default;
};

// Every call the program makes into the reader protocol library, as a table of
// replaceable entries (the way a loaded library is reached through its entry
// points). The entries start as the real library functions; tests replace
// single entries with fakes.
// clang-format off
#define KORVAN_READER_CALLS(X)                                                                                  \
    X(RFID_Open) X(RFID_Close)                                                                                  \
    X(Serial_OpenSeries) X(Serial_CloseSeries) X(Socket_ConnectSocket) X(Socket_CloseSocket)                   \
    X(Config_GetLocatorVersion) X(Config_SetRfPower) X(Config_GetRfPower) X(Config_SetAntenna)                 \
    X(Config_GetAntenna) X(Config_SetFreqPoint) X(Config_GetFreqPoint) X(Config_SetSingleFastTagMode)          \
    X(Config_GetSingleFastTagMode) X(Config_SetTestMode) X(Config_SetOutPort) X(Config_GetInPort)              \
    X(Config_SetIntrnetAccess) X(Config_GetIntrnetAccess) X(Config_ResetReader) X(Parameter_SetReader)         \
    X(Parameter_GetReader) X(GEN2_MultiTagInventory) X(GEN2_MultiTagRead) X(GEN2_MultiTagWrite)              \
    X(GEN2_SecRead) X(GEN2_SecWrite) X(GEN2_SecLock) X(GEN2_KillTag) X(GEN2_SecSelectConfig)                 \
    X(BufferM_GetTagData) X(BufferM_GetTagReads) X(BufferM_ClearBuffer) X(RFID_GetProtocol)                   \
    X(GEN2_SetInventorySettings) X(GEN2_GetInventorySettings) X(GEN2_GetRfModes)                              \
    X(Config_SetPortRfPower) X(Config_GetPortRfPower)
// clang-format on

// One entry: a replaceable function whose every result is also reported to
// its session's observer.
template <class Signature> class ReaderEntry;

template <class... Args> class ReaderEntry<int(Args...)> {
public:
    ReaderEntry(int (*function)(Args...), std::string_view name)
        : function_(function), opensOrCloses_(name.starts_with("Serial_") || name.starts_with("Socket_") ||
                                              name == "RFID_Open" || name == "RFID_Close")
    {
    }
    void reportTo(ReaderCallObserver &observer) { observer_ = &observer; }
    template <class F> ReaderEntry &operator=(F &&function)
    {
        function_ = std::forward<F>(function);
        return *this;
    }

    int operator()(Args... args) const
    {
        const int result = function_(args...);
        observer_->callEnded(result, opensOrCloses_);
        return result;
    }

private:
    std::function<int(Args...)> function_;
    ReaderCallObserver *observer_ = nullptr; // set by the ReaderLibrary that holds the entry
    bool opensOrCloses_;
};

// The calls of one reader session (ReaderSession::library()).
struct ReaderLibrary {
    explicit ReaderLibrary(ReaderCallObserver &observer)
    {
#define KORVAN_READER_REPORT(name) name.reportTo(observer);
        KORVAN_READER_CALLS(KORVAN_READER_REPORT)
#undef KORVAN_READER_REPORT
    }

#define KORVAN_READER_ENTRY(name) ReaderEntry<decltype(::name)> name{::name, #name};
    KORVAN_READER_CALLS(KORVAN_READER_ENTRY)
#undef KORVAN_READER_ENTRY
};
