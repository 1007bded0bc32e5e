/*
 * Formats the version with a two-digit minor: 5 and 3 give "V05.03" or "5.03".
 */
#include "core/FirmwareVersion.h"

#include <cstdio>

std::string FirmwareVersionText(int major, int minor, FirmwareVersionStyle style)
{
    char text[32];
    std::snprintf(text, sizeof text, style == FirmwareVersionStyle::Window ? "V%02d.%02d" : "%d.%02d", major, minor);
    return text;
}
