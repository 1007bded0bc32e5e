/*
 * Parses power text into one byte.
 */
#include "core/RfPower.h"

#include <algorithm>

#include "core/ParameterBlock.h"

unsigned char RfPowerFromText(const QString &text)
{
    // Clamped before narrowing: 300 gives 32, not 44.
    return static_cast<unsigned char>(
        std::clamp(ParameterBlock::FieldInteger(text.toStdString()), kMinRfPower, kMaxRfPower));
}
