/*
 * Compares a button's caption with the known Chinese and English words, exactly and with regard to
 * letter case.
 */
#include "config/StepDirection.h"

std::optional<StepDirection> DirectionFromCaption(const QString &caption)
{
    if (caption == QStringLiteral("设置") || caption == QStringLiteral("Set"))
        return StepDirection::Set;
    if (caption == QStringLiteral("查询") || caption == QStringLiteral("Query"))
        return StepDirection::Query;
    // Other captions, an empty one included, give no direction.
    return std::nullopt;
}
