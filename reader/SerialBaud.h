#pragma once
// Line speeds that have no termios constant, set through termios2 (BOTHER).
// Kept apart because the kernel's termios2 header clashes with <termios.h>.

namespace korvan::reader {

bool setCustomBaud(int fd, int baudRate);

} // namespace korvan::reader
