#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The reader's byte-addressed parameter memory as the System Config page and
// the reader settings keys (ReaderSettings) use it: where each setting lives and
// how a value becomes its byte and back. Pure functions; the reader calls are
// in ParameterAccess.
namespace ParameterBlock {

using Byte = std::uint8_t;

enum Address : int {
    kSerialNumber = 16,
    kLedBuzzer = 27,
    kTagType = 130,
    kMemoryBank = 131,
    kStartAddress = 132,
    kLength = 133,
    kWorkingMode = 144,
    kTimeInterval = 145,
    kTriggerInterval = 146,
    kFilterEnable = 147,
    kFilterTime = 148,
    kDataOutput = 149,
    kOutputInterfaces = 151,
    kWiegandFormat = 152,
    kRelayHoldTime = 153,
    kMacAddress = 176,
};

inline constexpr int kIdentityLength = 6; // serial number (16) and MAC address (176)
using Identity = std::array<Byte, kIdentityLength>;

// The low 8 bits: the byte every integer setting is written as (300 becomes 44, -1 becomes 255).
Byte LowByte(int value);

// A field's integer the way a C decimal conversion reads it: leading blanks, an
// optional sign, the leading digits; anything without digits is 0. Values beyond
// 32 bits stop at the nearest 32-bit limit.
int FieldInteger(std::string_view text);

// 145: the field holds milliseconds, the byte tens of milliseconds (truncated).
// An empty or blank field writes nothing.
std::optional<Byte> EncodeTimeInterval(std::string_view fieldText);
int DecodeTimeInterval(Byte byte);

// 146 and 153: whole seconds that the reader keeps in one byte. Zero is refused;
// so is anything the byte cannot hold, which would otherwise reach the reader
// as a different time (256 as the refused 0, 300 as 44).
enum class SecondsCheck { Accepted, Zero, OutOfRange };
SecondsCheck CheckSeconds(int seconds);

// 149 and 152: a list position; no selection (-1) is written as 255.
Byte EncodeListPosition(int position);
// The position a read byte selects in a list of count entries; -1 when no entry matches.
int DecodeListPosition(Byte byte, int count);

// 131: the memory bank is the Memory list position plus 1; no selection writes 0.
Byte EncodeMemoryBank(int position);
// Empty for 0 (the list keeps its selection); otherwise the position, -1 when no entry matches.
std::optional<int> DecodeMemoryBank(Byte byte, int count);

// 130
enum class TagType { None, Iso6C, Iso6B };
Byte EncodeTagType(TagType type);
TagType DecodeTagType(Byte byte);

// 144
enum class WorkingMode { Command = 0, Timing = 1, Trigger = 2 };
Byte EncodeWorkingMode(WorkingMode mode);
WorkingMode DecodeWorkingMode(Byte byte);
// 146 is written and read only together with working mode 2.
bool TriggerIntervalFollows(Byte workingMode);

// 151
struct OutputInterfaces {
    bool rs485 = false;
    bool wiegand = false;
    bool rs232 = false;
    bool network = false;
    bool relay = false;
    bool operator==(const OutputInterfaces &) const = default;
};
Byte EncodeInterfaces(const OutputInterfaces &interfaces);
OutputInterfaces DecodeInterfaces(Byte byte);
// 152 is read only when the Wiegand bit was read as set, 153 only with the relay bit.
bool WiegandFormatFollows(Byte interfaces);
bool RelayHoldTimeFollows(Byte interfaces);

// 147 and 148: the filter time is written and read only with a non-zero filter byte.
Byte EncodeFilter(bool on);
bool DecodeFilter(Byte byte);
bool FilterTimeFollows(Byte filter);

// 27
struct LedBuzzer {
    bool led = false;
    bool buzzer = false;
    bool operator==(const LedBuzzer &) const = default;
};
Byte EncodeLedBuzzer(const LedBuzzer &enables);
LedBuzzer DecodeLedBuzzer(Byte byte);

// 16 and 176: twelve upper-case hexadecimal characters.
std::string IdentityText(const Identity &bytes);

// Every setting that counts only together with another one, its switch: the
// page writes and reads it only after the switch's byte allowed it, and the
// reader settings keys export it only then.
struct Dependency {
    Address setting;
    Address switchAddress;
    bool (*follows)(Byte switchByte);
};
inline constexpr std::array<Dependency, 4> kDependencies{{
    {kTriggerInterval, kWorkingMode, TriggerIntervalFollows},
    {kWiegandFormat, kOutputInterfaces, WiegandFormatFollows},
    {kRelayHoldTime, kOutputInterfaces, RelayHoldTimeFollows},
    {kFilterTime, kFilterEnable, FilterTimeFollows},
}};

} // namespace ParameterBlock
