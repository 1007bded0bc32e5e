#pragma once
#include <string>
#include <vector>

// Serial devices present on this machine, as names that Serial_OpenSeries
// accepts: real UARTs and USB/ACM adapters under /dev, and pseudo-terminal
// links (such as the virtual reader's) in the link directories.
struct SerialPortSearch {
    std::string deviceDirectory = "/dev";
    std::vector<std::string> linkDirectories = {"/tmp"};
};

std::vector<std::string> EnumerateSerialPorts(const SerialPortSearch &search = {});
