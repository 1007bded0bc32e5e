// Every scheme and partition of the tables, thousands of random valid values:
// a tag URI encodes, decodes to the same URI and fields, and its element
// string (where the scheme has one) encodes to the same bits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "epc/Characters.h"
#include "epc/Decode.h"
#include "epc/Encode.h"

using namespace korvan::epc;

namespace {

// Draws random field values for the fixed-field schemes and checks that encoding and decoding undo
// each other. RandomFields makes a text valid for one field layout, formatTagUri joins the texts
// into a tag URI without calling the library's own formatter, and the test sends that URI through
// encodeTagUri, decodeEpc and tagUri. One generator serves the whole run, so the values depend on
// the order of the draws.
constexpr int kValuesPerScheme = 1000;

class RandomFields {
public:
    std::string text(const FieldLayout &field)
    {
        switch (field.kind) {
        case FieldKind::Integer:
            return integer(field);
        case FieldKind::String7:
            // below(n) gives 0 to n - 1, so the length runs from 1 to field.digits and is never
            // empty.
            return characters(field.kind, 1 + below(field.digits));
        case FieldKind::String6:
            return characters(field.kind, field.digits);
        case FieldKind::String6Terminated:
        case FieldKind::String8:
            return characters(field.kind, 1 + below(field.digits));
        }
        return {};
    }

private:
    unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }

    std::string integer(const FieldLayout &field)
    {
        if (field.maximum == 0)
            return {};
        if (field.prefixOne) { // any digits, leading zeros too, below the 1 kept before them
            // A maximum of 999 has three digits, so one or two are drawn; with the 1 before them
            // the number is at most 199.
            const std::size_t length = 1 + below(static_cast<unsigned>(std::to_string(field.maximum).size()) - 1);
            return characters(FieldKind::Integer, length);
        }
        // Values of every size: a random number of random bits.
        const unsigned bits = 1 + below(64);
        // Shifting a 64-bit value by 64 is undefined, so the full mask is written out for that
        // case.
        std::uint64_t value = random_() & (bits == 64 ? ~0ULL : (1ULL << bits) - 1);
        // The remainder is taken only when value exceeds maximum, so maximum + 1 cannot wrap to
        // zero here.
        value = value > field.maximum ? value % (field.maximum + 1) : value;
        std::string text = std::to_string(value);
        // Pads to the fixed width: 42 in a field of 6 digits becomes "000042"; a longer text is
        // left as it is.
        return std::string(field.digits > text.size() ? field.digits - text.size() : 0, '0') + text;
    }

    std::string characters(FieldKind kind, std::size_t length)
    {
        std::string text;
        while (text.size() < length) {
            // Covers 0x21 to 0x7E, printable ASCII without the space; characters the kind does not
            // allow are drawn again.
            const auto c = static_cast<char>(0x21 + below(0x5E));
            if (allowedIn(kind, c))
                text += c;
        }
        return text;
    }

    // The fixed seed makes a failing value come back on the next run.
    std::mt19937_64 random_{20261215};
};

std::string formatTagUri(const SchemeOption &option, const std::vector<std::string> &texts)
{
    std::string uri;
    for (const FormatOp &op : option.tagUri) {
        if (op.kind == FormatOp::Kind::Text)
            uri += op.text;
        else if (op.kind == FormatOp::Kind::FieldUrn)
            appendUrnEscaped(uri, texts[static_cast<std::size_t>(op.field)]);
        else
            uri += texts[static_cast<std::size_t>(op.field)];
    }
    return uri;
}

TEST(EpcRoundTrip, EverySchemeAndPartition)
{
    RandomFields random;
    for (const Scheme &scheme : kSchemes) {
        if (scheme.plus) // AIs rather than fixed fields: plus_round_trip_test.cpp
            continue;
        int failures = 0;
        for (int i = 0; i < kValuesPerScheme && failures < 5; ++i) {
            // Takes the options in turn, so each partition gets an almost equal share of the
            // values.
            const SchemeOption &option = scheme.options[static_cast<std::size_t>(i) % scheme.options.size()];
            std::vector<std::string> texts;
            for (const FieldLayout &field : option.fields)
                texts.push_back(random.text(field));
            const std::string uri = formatTagUri(option, texts);
            const Encoded encoded = encodeTagUri(uri);
            const auto bytes = parseHex(encoded.hex);
            // Hex that does not parse becomes an empty bank, so the case is reported as a failure
            // instead of dereferencing nothing.
            const Identity identity = decodeEpc(bytes ? *bytes : std::vector<std::uint8_t>());
            bool same = encoded.ok() && identity.scheme() == &scheme && tagUri(identity) == uri;
            for (std::size_t f = 0; same && f < texts.size(); ++f)
                same = identity.fieldText(f) == texts[f];
            if (same && !option.elementString.empty())
                same = encodeElementString(scheme.name, elementString(identity), identity.filter(),
                                           option.companyPrefixDigits)
                           .hex == encoded.hex;
            if (!same) {
                ++failures;
                ADD_FAILURE() << uri << " -> " << encoded.hex << encoded.error << " -> " << tagUri(identity) << " "
                              << elementString(identity);
            }
        }
    }
}

} // namespace
