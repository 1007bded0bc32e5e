#pragma once
// Constants of the reader wire protocol (docs/protocol.md), shared by the
// protocol library and the virtual reader.
#include <cstddef>
#include <cstdint>

namespace korvan::wire {

// Frame: marker, address, sequence, command, payload length (u16 LE),
// payload, CRC-16 (u16 LE) over everything between marker and CRC.
constexpr std::uint8_t kStartMarker = 0xA5;
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kCrcSize = 2;
constexpr std::size_t kMaxPayload = 8448;
constexpr std::size_t kMaxFrame = kHeaderSize + kMaxPayload + kCrcSize;

constexpr std::uint8_t kAnyReader = 255;
// Replies carry the request's command code with this bit set, so that an
// echoed request is never taken for a reply.
constexpr std::uint8_t kReplyBit = 0x80;

enum class Command : std::uint8_t {
    GetLocatorVersion = 0x01,
    SetRfPower = 0x02,
    GetRfPower = 0x03,
    SetAntenna = 0x04,
    GetAntenna = 0x05,
    SetFreqPoint = 0x06,
    GetFreqPoint = 0x07,
    SetSingleFastTagMode = 0x08,
    GetSingleFastTagMode = 0x09,
    SetTestMode = 0x0A,
    SetOutPort = 0x0B,
    GetInPort = 0x0C,
    SetIntrnetAccess = 0x0D,
    GetIntrnetAccess = 0x0E,
    ResetReader = 0x0F,
    SetParameter = 0x10,
    GetParameter = 0x11,
    MultiTagInventory = 0x20,
    MultiTagRead = 0x21,
    MultiTagWrite = 0x22,
    SecRead = 0x23,
    SecWrite = 0x24,
    SecLock = 0x25,
    KillTag = 0x26,
    SecSelectConfig = 0x27,
    GetTagData = 0x30,
    ClearBuffer = 0x31,
};

// First payload byte of every reply.
enum class Status : std::uint8_t {
    Ok = 0x00,
    BadFrame = 0x01, // payload length does not fit the command
    UnknownCommand = 0x02,
    BadArgument = 0x03,   // a value out of its documented range
    NoTag = 0x04,         // no (selected, living) tag visible
    WrongPassword = 0x05, // access or kill password does not match
    MemoryOverrun = 0x06, // access beyond the end of a bank or of the parameter memory
    MemoryLocked = 0x07,  // write to locked memory, read of a locked password, permanent lock change
    KillFailed = 0x08,    // the tag's kill password is zero: it cannot be killed
    ReadOnly = 0x09,      // parameter bytes that clients may not write
    CommandFailed = 0x0F, // the reader could not carry out the command
};

// What the records in the reader's tag buffer came from.
enum class RecordKind : std::uint8_t { None = 0, Inventory = 1, Read = 2, Write = 3 };

constexpr std::size_t kMaxRecordsPerFetch = 16;
constexpr std::size_t kMaxRecordData = 512; // data bytes of one record
constexpr std::size_t kMaxIdentity = 510;   // identity bytes of an inventory record
constexpr std::size_t kIdentityBytes = 12;  // identity of read and write records
constexpr std::size_t kMaxParameterLength = 1024;
constexpr std::size_t kMaxSecWords = 50; // the 100-byte single-tag buffer
constexpr std::size_t kMaxSelectWords = 16;
constexpr std::size_t kMaxWriteWords = 8;
constexpr std::size_t kMaxFreqPoints = 124;
constexpr std::uint8_t kMaxRfPower = 32;

} // namespace korvan::wire
