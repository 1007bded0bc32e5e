/*
 * Converts settings to the bytes of the reader's parameter memory and back, without keeping any
 * state. Integers are cut to their low 8 bits, and flags are packed into single bits. Decoders
 * accept every byte value and map unknown ones to a fallback, while the Follows functions tell
 * from a switch byte whether a dependent setting counts.
 */
#include "core/ParameterBlock.h"

#include <algorithm>
#include <climits>

#include "core/HexText.h"

namespace ParameterBlock {
namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr Byte kInterfaceWiegandBit = 1 << 1;
constexpr Byte kInterfaceRelayBit = 1 << 4;
} // namespace

Byte LowByte(int value) { return static_cast<Byte>(static_cast<unsigned>(value) & 0xFFu); }

int FieldInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long magnitude = 0;
    // The negative limit is 2147483648, one more than INT_MAX, so that INT_MIN can be reached.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

std::optional<Byte> EncodeTimeInterval(std::string_view fieldText)
{
    const std::string_view text = trimmed(fieldText);
    if (text.empty())
        return std::nullopt;
    // Integer division drops the last digit: "1234" is stored as 123 and decodes to 1230.
    return LowByte(FieldInteger(text) / 10);
}

int DecodeTimeInterval(Byte byte) { return byte * 10; }

SecondsCheck CheckSeconds(int seconds)
{
    if (seconds == 0)
        return SecondsCheck::Zero;
    return seconds > 0 && seconds <= 255 ? SecondsCheck::Accepted : SecondsCheck::OutOfRange;
}

Byte EncodeListPosition(int position) { return LowByte(position); }

// The 255 written for no selection comes back as -1 as long as the list has at most 255 entries.
int DecodeListPosition(Byte byte, int count) { return byte < count ? byte : -1; }

Byte EncodeMemoryBank(int position) { return LowByte(position + 1); }

std::optional<int> DecodeMemoryBank(Byte byte, int count)
{
    if (byte == 0)
        return std::nullopt;
    // Zero has already returned, so the subtraction cannot wrap. With two entries, byte 2 gives
    // position 1 and byte 3 gives -1.
    return DecodeListPosition(static_cast<Byte>(byte - 1), count);
}

Byte EncodeTagType(TagType type)
{
    switch (type) {
    case TagType::Iso6C:
        return 0;
    case TagType::Iso6B:
        return 1;
    case TagType::None:
        break;
    }
    return 255;
}

TagType DecodeTagType(Byte byte)
{
    if (byte == 0)
        return TagType::Iso6C;
    return byte == 1 ? TagType::Iso6B : TagType::None;
}

Byte EncodeWorkingMode(WorkingMode mode) { return static_cast<Byte>(mode); }

WorkingMode DecodeWorkingMode(Byte byte)
{
    if (byte == 1)
        return WorkingMode::Timing;
    // Any byte other than 1 or 2 counts as Command, so TriggerIntervalFollows is false for unknown
    // modes.
    return byte == 2 ? WorkingMode::Trigger : WorkingMode::Command;
}

bool TriggerIntervalFollows(Byte workingMode) { return DecodeWorkingMode(workingMode) == WorkingMode::Trigger; }

Byte EncodeInterfaces(const OutputInterfaces &interfaces)
{
    // Bits 0 to 4 are RS485, Wiegand, RS232, network and relay; Wiegand with relay gives 2 + 16 =
    // 18.
    return static_cast<Byte>((interfaces.rs485 ? 1 : 0) | (interfaces.wiegand ? kInterfaceWiegandBit : 0) |
                             (interfaces.rs232 ? 1 << 2 : 0) | (interfaces.network ? 1 << 3 : 0) |
                             (interfaces.relay ? kInterfaceRelayBit : 0));
}

OutputInterfaces DecodeInterfaces(Byte byte)
{
    // The values fill OutputInterfaces by position, so their order must match its fields. Bits 5
    // to 7 are dropped and do not survive a decode and encode.
    return {(byte & 1) != 0, (byte & kInterfaceWiegandBit) != 0, (byte & 1 << 2) != 0, (byte & 1 << 3) != 0,
            (byte & kInterfaceRelayBit) != 0};
}

bool WiegandFormatFollows(Byte interfaces) { return (interfaces & kInterfaceWiegandBit) != 0; }
bool RelayHoldTimeFollows(Byte interfaces) { return (interfaces & kInterfaceRelayBit) != 0; }

Byte EncodeFilter(bool on) { return on ? 1 : 0; }
// Any non-zero byte means on, but encoding it again gives 1.
bool DecodeFilter(Byte byte) { return byte != 0; }
bool FilterTimeFollows(Byte filter) { return filter != 0; }

Byte EncodeLedBuzzer(const LedBuzzer &enables)
{
    return static_cast<Byte>((enables.led ? 1 : 0) | (enables.buzzer ? 2 : 0));
}
LedBuzzer DecodeLedBuzzer(Byte byte) { return {(byte & 1) != 0, (byte & 2) != 0}; }

std::string IdentityText(const Identity &bytes) { return BytesToHex(bytes.data(), kIdentityLength); }

} // namespace ParameterBlock
