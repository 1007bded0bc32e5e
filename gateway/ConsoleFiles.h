#pragma once
#include <string_view>

// The web console's page, script and style sheet (gateway/console/), compiled into the gateway so that
// the page needs no build step, no CDN and nothing installed beside the program. Empty for another name.
std::string_view ConsoleFileText(std::string_view name);
