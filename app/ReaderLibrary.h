#pragma once
#include <functional>

#include "reader/RFID_StandardProtocol.h"

// Every call the program makes into the reader protocol library, as a table of
// replaceable entries (the way a loaded library is reached through its entry
// points). The entries start as the real library functions; tests replace
// single entries with fakes.
#define KORVAN_READER_CALLS(X)                                                                                  \
    X(Serial_OpenSeries) X(Serial_CloseSeries) X(Socket_ConnectSocket) X(Socket_CloseSocket)                   \
    X(Config_GetLocatorVersion) X(Config_SetRfPower) X(Config_GetRfPower) X(Config_SetAntenna)                 \
    X(Config_GetAntenna) X(Config_SetFreqPoint) X(Config_GetFreqPoint) X(Config_SetSingleFastTagMode)          \
    X(Config_GetSingleFastTagMode) X(Config_SetTestMode) X(Config_SetOutPort) X(Config_GetInPort)              \
    X(Config_SetIntrnetAccess) X(Config_GetIntrnetAccess) X(Config_ResetReader) X(Parameter_SetReader)         \
    X(Parameter_GetReader) X(GEN2_MultiTagInventory) X(GEN2_MultiTagRead) X(GEN2_MultiTagWrite)              \
    X(GEN2_SecRead) X(GEN2_SecWrite) X(GEN2_SecLock) X(GEN2_KillTag) X(GEN2_SecSelectConfig)                 \
    X(BufferM_GetTagData) X(BufferM_ClearBuffer) X(RFID_GetProtocol)

struct ReaderLibrary {
#define KORVAN_READER_ENTRY(name) std::function<decltype(::name)> name = ::name;
    KORVAN_READER_CALLS(KORVAN_READER_ENTRY)
#undef KORVAN_READER_ENTRY
};

// The table used by every page.
ReaderLibrary &readerLibrary();
