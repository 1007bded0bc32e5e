#pragma once
#include <string>
#include <string_view>
#include <vector>

// Serial devices present on this machine, as names that Serial_OpenSeries
// accepts: real UARTs and USB/ACM adapters under /dev, and pseudo-terminal
// links (such as the virtual reader's) in the link directories. A link counts
// only when the user running Korvan or root owns it: anyone may write to /tmp.
struct SerialPortSearch {
    std::string deviceDirectory = "/dev";
    std::vector<std::string> linkDirectories = {"/tmp"};
};

std::vector<std::string> EnumerateSerialPorts(const SerialPortSearch &search = {});

// Orders ttyUSB2 before ttyUSB10: runs of digits compare by their value, however long they are.
bool NaturalLess(std::string_view a, std::string_view b);
