/*
 * Sets a line's speed as a plain number by reading its termios2 settings, changing only the speed
 * and writing them back.
 */
#include "reader/SerialBaud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace korvan::reader {

bool setCustomBaud(int fd, int baudRate)
{
    struct termios2 settings {};
    if (::ioctl(fd, TCGETS2, &settings) != 0)
        return false;
    // Clears the old speed code first, or its bits would mix with BOTHER.
    settings.c_cflag &= ~CBAUD;
    settings.c_cflag |= BOTHER;
    settings.c_ispeed = static_cast<speed_t>(baudRate);
    settings.c_ospeed = static_cast<speed_t>(baudRate);
    return ::ioctl(fd, TCSETS2, &settings) == 0;
}

} // namespace korvan::reader
