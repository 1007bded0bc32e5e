/*
 * Opens a serial device as a raw 8N1 byte stream without flow control. The rate is looked up
 * first, so one that is not in the table fails before the device is touched. Rates with a termios
 * constant are set in one step, the others in a second step through setCustomBaud.
 */
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <termios.h>
#include <unistd.h>

#include "reader/Address.h"
#include "reader/RFID_StandardProtocol.h"
#include "reader/SerialBaud.h"
#include "reader/Transport.h"

namespace korvan::reader {
namespace {

struct BaudConstant {
    int rate;
    speed_t constant; // 0: no termios constant, set through termios2
};

// The rates the connection page offers.
constexpr BaudConstant kBaudRates[] = {
    {300, B300}, {600, B600},     {1200, B1200},   {2400, B2400},   {9600, B9600},
    {14400, 0},  {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};
// The addresses offer the same rates (serial://PATH?baud=RATE).
static_assert(std::size(kBaudRates) == kSerialBauds.size() && [] {
    // Reached only when both tables have the same size, so the index stays inside each.
    for (std::size_t i = 0; i < kSerialBauds.size(); ++i)
        if (kBaudRates[i].rate != kSerialBauds[i])
            return false;
    return true;
}());

const BaudConstant *findBaud(int rate)
{
    for (const BaudConstant &entry : kBaudRates)
        if (entry.rate == rate)
            return &entry;
    return nullptr;
}

bool configureRaw8N1(int fd, const BaudConstant &baud)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at zero a read returns at once with whatever is there; the waiting is left to
    // poll().
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    // For 14400, B9600 only fills the speed field until the last line of this function sets the
    // real rate, which must come after tcsetattr so as not to be overwritten.
    const speed_t speed = baud.constant != 0 ? baud.constant : B9600;
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0)
        return false;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        return false;
    return baud.constant != 0 || setCustomBaud(fd, baud.rate);
}

} // namespace

std::unique_ptr<Transport> openSerial(const char *path, int baudRate, int &failure)
{
    failure = RFID_ERR_CONNECTION;
    const BaudConstant *baud = findBaud(baudRate);
    if (path == nullptr || *path == '\0' || baud == nullptr)
        return nullptr;
    // O_NONBLOCK also keeps open() from waiting for a carrier, as CLOCAL is not set yet.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENODEV || errno == ENXIO)
            failure = RFID_ERR_NO_DEVICE;
        return nullptr;
    }
    auto transport = std::make_unique<FdTransport>(fd, false);
    if (!::isatty(fd) || !configureRaw8N1(fd, *baud))
        return nullptr;
    ::tcflush(fd, TCIOFLUSH);
    return transport;
}

} // namespace korvan::reader
