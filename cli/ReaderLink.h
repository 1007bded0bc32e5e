#pragma once
#include <set>
#include <string>

#include "core/ReaderSession.h"

class Arguments;

// Where the reader is: an address as the library takes it (reader/Address.h), named by
// "--reader ADDRESS", by "--tcp HOST[:PORT]" (tcp://HOST[:PORT]: the protocol the reader speaks, port 4001
// when left out) or by "--serial DEVICE [--baud N]" (serial://DEVICE?baud=N, 115200 when left out).
struct ReaderAddress {
    std::string text;
};

// The options every reader command takes.
const std::set<std::string> &ReaderOptions();

// The reader named by the options; a UsageError, with the address's problem, when none, more than one,
// or a malformed one is named.
ReaderAddress ReaderAddressFrom(const Arguments &arguments);

// One open connection to a reader as a reader session, closed on destruction.
// Opening throws ReaderFailure when the reader cannot be reached.
class ReaderLink {
public:
    explicit ReaderLink(const ReaderAddress &address);
    ~ReaderLink();
    ReaderLink(const ReaderLink &) = delete;
    ReaderLink &operator=(const ReaderLink &) = delete;

    ReaderSession &session() { return session_; }

private:
    ReaderSession session_;
};
