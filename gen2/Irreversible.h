#pragma once
#include <optional>
#include <string>

#include "core/TagTarget.h"
#include "gen2/SingleTagOperation.h"

// Single-tag operations that cannot be undone ask before anything is sent:
// kill, and lock at the levels "Unlock forever" and "Lock forever". Returns
// the question to ask in the language, naming the target's EPC when there is
// one, or nothing for an operation that can be undone.
std::optional<std::string> IrreversibleQuestion(SingleTagOperation operation, int lockLevel, const TagTarget &target,
                                                int languageFlag);
