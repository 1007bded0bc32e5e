#pragma once
#include <optional>

#include "core/Language.h"
#include "gen2/SingleTagOperation.h"

// Single-tag operations that cannot be undone ask before anything is sent:
// kill, and lock at the levels "Unlock forever" and "Lock forever". Returns
// the question to ask, or nothing for an operation that can be undone.
std::optional<MessagePair> IrreversibleQuestion(SingleTagOperation operation, int lockLevel);
