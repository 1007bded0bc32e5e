#pragma once

// Whether a reader call succeeded (result 0). A reader whose protocol has no
// message for a setting (LLRP has none for the network port, the parameter
// memory, the relay, the reset, ...) fails such calls with
// RFID_ERR_UNSUPPORTED: the page then says once per connection that the reader
// does not support the setting, and each call's own failure line follows as usual.
bool Succeeded(int result);
