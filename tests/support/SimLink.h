#pragma once
// A library connection to a virtual reader that a test started (SimProcess),
// closed at the end of its scope. Header-only, no test framework inside.
//
//   SimProcess sim;
//   SimLink link(sim);                 // or SimLink(sim, SimTransport::Pty)
//   ASSERT_TRUE(link.openWithin());    // true once a query on it is answered
//   Config_GetRfPower(link.serial(), link.socket(), ...);

#include <chrono>
#include <thread>

#include "reader/RFID_StandardProtocol.h"
#include "support/SimProcess.h"

enum class SimTransport { Tcp, Pty };

class SimLink {
public:
    explicit SimLink(const SimProcess &sim, SimTransport transport = SimTransport::Tcp)
        : sim_(sim), transport_(transport)
    {
    }
    ~SimLink() { close(); }
    SimLink(const SimLink &) = delete;
    SimLink &operator=(const SimLink &) = delete;

    // One attempt to open the connection.
    bool open()
    {
        if (transport_ == SimTransport::Tcp)
            return Socket_ConnectSocket(&socket_, "127.0.0.1", sim_.tcpPort()) == 0;
        return Serial_OpenSeries(&serial_, sim_.ptyPath().c_str(), 115200) == 0;
    }
    // Opens again until a query answers: the reader may be starting or restarting.
    bool openWithin(std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            close();
            unsigned char major = 0, minor = 0;
            if (open() && Config_GetLocatorVersion(serial_, socket_, &major, &minor, RFID_ANY_READER) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        close();
        return false;
    }
    void close()
    {
        if (socket_ != 0)
            Socket_CloseSocket(socket_);
        if (serial_ != 0)
            Serial_CloseSeries(serial_);
        socket_ = serial_ = 0;
    }
    int serial() const { return serial_; }
    int socket() const { return socket_; }

private:
    const SimProcess &sim_;
    SimTransport transport_;
    int serial_ = 0;
    int socket_ = 0;
};
