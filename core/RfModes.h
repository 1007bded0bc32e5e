#pragma once
#include <vector>

#include "core/ReaderSession.h"

// The reader's RF modes, however many it has: the library call's result, with `modes` filled on success.
int ReadRfModes(ReaderSession &session, std::vector<RFID_RfMode> &modes);
