#pragma once
#include <set>
#include <string>

#include "core/ReaderSession.h"

class Arguments;

// Where the reader is: "--tcp HOST[:PORT]" (port 4001 when left out) or
// "--serial DEVICE [--baud N]" (115200 when left out).
struct ReaderAddress {
    enum class Kind { Tcp, Serial } kind = Kind::Tcp;
    std::string host; // IPv4 address text, resolved from a host name if need be
    int port = 4001;
    std::string device;
    int baud = 115200;
};

// The options every reader command takes.
const std::set<std::string> &ReaderOptions();

// The reader named by the options; a UsageError when none, both, or a malformed one is named.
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
