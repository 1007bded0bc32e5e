#pragma once
// An LLRP message or parameter: its type, its field values in wire order and
// its sub-parameters. The codec turns bytes into elements and back; callers
// read and build them by the names of the LLRP definitions:
//
//   auto spec = Element::parameter("ROSpec").set("ROSpecID", 7).setEnum("CurrentState", "Disabled");
//   report.children("TagReportData"), data.child("PeakRSSI")->field<std::int8_t>("PeakRSSI")
//
// Asking for a field the element's definition does not have is a programming
// error (asserted); reads then give zero or an empty value.
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "llrp/Definitions.h"

namespace korvan::llrp {

struct FieldValue {
    std::uint64_t number = 0;         // u1 .. u64, s8, s16 (signed ones sign-extended)
    std::vector<std::uint8_t> bytes;  // u96, u1v (bits MSB first), u8v, utf8v, bytesToEnd
    std::vector<std::uint32_t> items; // u16v, u32v
    std::uint16_t bitCount = 0;       // u1v

    bool operator==(const FieldValue &) const = default;
};

class Element {
public:
    // An empty element of no type; what the decoder returns on failure.
    Element() = default;

    // Elements of the table with every field zero. An unknown name asserts.
    static Element parameter(std::string_view name);
    static Element message(std::string_view name, std::uint32_t messageId);
    static Element parameter(std::uint16_t type);
    static Element message(std::uint16_t type, std::uint32_t messageId);
    // A message or TLV parameter the table does not know, kept as its raw body.
    static Element opaque(std::uint16_t type, bool message, std::span<const std::uint8_t> body);

    const ElementDef *definition() const { return def_; }
    bool isOpaque() const { return def_ == nullptr; }
    bool isMessage() const { return message_; }
    std::uint16_t type() const { return type_; }
    std::string_view name() const;
    std::uint32_t messageId() const { return messageId_; }
    void setMessageId(std::uint32_t id) { messageId_ = id; }
    std::span<const std::uint8_t> opaqueBody() const { return opaqueBody_; }

    // Field reads.
    template <class T> T field(std::string_view name) const { return static_cast<T>(fieldValue(name).number); }
    std::span<const std::uint8_t> bytes(std::string_view name) const { return fieldValue(name).bytes; }
    std::string_view text(std::string_view name) const;
    std::span<const std::uint32_t> items(std::string_view name) const { return fieldValue(name).items; }
    std::uint16_t bitCount(std::string_view name) const { return fieldValue(name).bitCount; }
    // The enumeration name of the field's value; empty when the value has none.
    std::string_view enumName(std::string_view name) const;
    bool is(std::string_view name, std::string_view enumeration) const { return enumName(name) == enumeration; }
    const FieldValue &fieldValue(std::string_view name) const;
    std::span<const FieldValue> fieldValues() const { return fields_; }

    // Field writes; each returns the element for chaining.
    Element &set(std::string_view name, std::uint64_t value);
    Element &setSigned(std::string_view name, std::int64_t value)
    {
        return set(name, static_cast<std::uint64_t>(value));
    }
    Element &setEnum(std::string_view name, std::string_view enumeration);
    Element &setBytes(std::string_view name, std::span<const std::uint8_t> value);
    Element &setText(std::string_view name, std::string_view value);
    Element &setItems(std::string_view name, std::span<const std::uint32_t> value);
    // A bit array of bitCount bits, packed MSB first in ceil(bitCount / 8) bytes.
    Element &setBits(std::string_view name, std::span<const std::uint8_t> packed, std::uint16_t bitCount);
    // For the decoder, which fills the fields in place.
    std::vector<FieldValue> &mutableFields() { return fields_; }

    // Sub-parameters. A name is a parameter name or the name of a place in the
    // definition that takes a choice (e.g. "EPCParameter", "AccessCommandOpSpecResult").
    const Element *child(std::string_view name) const;
    const Element *child(std::uint16_t type) const;
    std::vector<const Element *> children(std::string_view name) const;
    std::span<const Element> children() const { return children_; }
    // Adds a sub-parameter where the definition's order puts it (after the ones
    // of the same or an earlier place), so a builder may add in any order.
    // Returns the added element.
    Element &add(Element child);
    // Appends as is; the decoder keeps the wire order this way.
    Element &append(Element child);

    bool operator==(const Element &) const = default;

private:
    Element(const ElementDef *def, std::uint16_t type, bool message);
    FieldValue *mutableField(std::string_view name, FieldType expected);
    std::span<const std::uint16_t> typesNamed(std::string_view name) const;

    const ElementDef *def_ = nullptr;
    std::uint16_t type_ = 0;
    bool message_ = false;
    std::uint32_t messageId_ = 0;
    std::vector<FieldValue> fields_;
    std::vector<Element> children_;
    std::vector<std::uint8_t> opaqueBody_;
};

// One line of text for logs and test failures, e.g.
// RO_ACCESS_REPORT #1 { TagReportData { EPC_96 { EPC=300833b2… } PeakRSSI { PeakRSSI=-58 } } }
std::string toText(const Element &element);
std::ostream &operator<<(std::ostream &out, const Element &element);

} // namespace korvan::llrp
