#pragma once
// A session's reader connection on a virtual reader over TCP: while open, the
// session holds it as after Connect in the main window.
#include "core/ReaderSession.h"
#include "support/SimLink.h"

class ProgramLink {
public:
    ProgramLink(ReaderSession &session, const SimProcess &sim) : session_(session), link_(sim) {}
    ~ProgramLink() { close(); }

    bool openWithin(std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        close();
        if (!link_.openWithin(bound))
            return false;
        ReaderConnection &connection = session_.connection();
        connection = ReaderConnection{};
        connection.socketHandle = link_.socket();
        connection.handles = {0, link_.socket()};
        connection.connected = 1;
        return true;
    }
    // Closes the connection and leaves the program disconnected, as the main window does.
    void close()
    {
        link_.close();
        session_.connection() = ReaderConnection{};
    }

private:
    ReaderSession &session_;
    SimLink link_;
};
