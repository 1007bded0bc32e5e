#pragma once
#include <string>

// How a front end writes the reader's firmware version.
enum class FirmwareVersionStyle {
    Window, // "V05.12": the main window's label and the system log
    Plain,  // "5.12": korvan-cli info, for scripts
};

// The version major.minor as the reader reports it, in the front end's style.
std::string FirmwareVersionText(int major, int minor, FirmwareVersionStyle style);
