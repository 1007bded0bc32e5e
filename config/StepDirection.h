#pragma once
#include <QString>
#include <optional>

// The direction a working-mode step runs in, taken from the caption of the
// button that started it: "设置" or "Set" sets, "查询" or "Query" queries.
enum class StepDirection { Set, Query };
std::optional<StepDirection> DirectionFromCaption(const QString &caption);
