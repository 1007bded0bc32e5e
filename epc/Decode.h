// What an EPC is: its GS1 scheme, filter value and fields, and its text forms
// (pure-identity URI, tag URI, GS1 element string, GS1 Digital Link URI).
// A "+" scheme's fields are its filter, data toggle, the identifier's AIs by
// name, the hostname ("++") and the further AIs by their number.
// An EPC that no scheme matches is not GS1: scheme() is null, never an error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "epc/Tables.h"

namespace korvan::epc {

class Identity {
public:
    // User-provided, so that value-initialising one (std::optional's in-place construction) does not clear its
    // buffers first.
    Identity() {}

    const Scheme *scheme() const { return scheme_; }       // null: not a GS1 EPC
    const SchemeOption *option() const { return option_; } // null for a "+" scheme
    int filter() const { return filter_; }                 // -1: the scheme has no filter value
    std::size_t fieldCount() const { return fieldCount_; }
    const char *fieldName(std::size_t index) const { return names_[index]; }
    const char *fieldAi(std::size_t index) const { return ais_[index]; } // null: no AI of its own
    std::string_view fieldText(std::size_t index) const;

private:
    friend void decodeInto(Identity &, std::span<const std::uint8_t>, std::optional<std::uint16_t>);
    friend class IdentityBuilder;

    struct Span {
        std::uint16_t offset;
        std::uint16_t length;
    };
    static constexpr std::size_t kMaxFields = 24;

    const Scheme *scheme_ = nullptr;
    const SchemeOption *option_ = nullptr;
    int filter_ = -1;
    std::uint8_t fieldCount_ = 0;
    std::uint16_t used_ = 0;
    // Left uninitialised: only the first fieldCount_ entries and the fields' spans of text_ are ever read,
    // and clearing them would cost a decode more than the decode itself.
    std::array<Span, kMaxFields> fields_;
    std::array<const char *, kMaxFields> names_;
    std::array<const char *, kMaxFields> ais_;
    std::array<char, 256> text_;
};

// pc: the PC word read with the EPC, when known: its length bits limit the
// EPC, and its toggle bit (ISO numbering) makes it not GS1.
Identity decodeEpc(std::span<const std::uint8_t> epc, std::optional<std::uint16_t> pc = std::nullopt);

// The same from hex digits, without a copy on the heap; nullopt for anything
// but an even number of hex digits (an EPC bank holds at most 64 bytes).
std::optional<Identity> decodeEpcHex(std::string_view hex, std::optional<std::uint16_t> pc = std::nullopt);

// Hex digits to bytes; nullopt for anything but an even number of hex digits.
std::optional<std::vector<std::uint8_t>> parseHex(std::string_view hex);

// The text forms; empty where the EPC is not GS1 or its scheme has none.
std::string pureIdentityUri(const Identity &identity);
std::string tagUri(const Identity &identity);
std::string elementString(const Identity &identity);
std::string digitalLink(const Identity &identity);
// The one URI that names the tagged thing: the pure-identity URI, or for the "+" schemes, which have
// none, the Digital Link URI.
std::string identityUri(const Identity &identity);
// The scheme family in capitals and the pure identity's fields: "SGTIN 0614141.812345.6789";
// a "+" scheme's name and its identifier's values: "SGTIN+ 80614141123458.6789".
std::string shortForm(const Identity &identity);

// Appends a text form given as a program over the identity's fields.
void appendForm(std::string &out, const Identity &identity, std::span<const FormatOp> form);

} // namespace korvan::epc
