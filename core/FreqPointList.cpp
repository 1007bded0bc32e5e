/*
 * Bounds a reported count: -1 gives 0, 200 gives 124.
 */
#include "core/FreqPointList.h"

#include <algorithm>

int UsableCount(const FreqPointList &list) { return std::clamp<std::int32_t>(list.count, 0, kFreqPointCount); }
