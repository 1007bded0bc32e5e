#pragma once
#include "core/Language.h"

// What the main window's connection indicator (connectionState) shows.
enum class LinkState { Disconnected, Network, Llrp, Serial, NotAnswering };

MessagePair LinkStateText(LinkState state);
// The indicator's text colour: grey, green, or orange for a reader that does not answer.
const char *LinkStateColour(LinkState state);
