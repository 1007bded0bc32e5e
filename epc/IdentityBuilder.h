// Fills an Identity's fields while a decoder reads an EPC: the text of each
// field is appended, then the field is closed with its name.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "epc/Decode.h"

namespace korvan::epc {

// Fills one Identity's fields while an option is tried.
class IdentityBuilder {
public:
    explicit IdentityBuilder(Identity &identity) : identity_(identity) {}

    void reset()
    {
        identity_.fieldCount_ = 0;
        identity_.used_ = 0;
        identity_.filter_ = -1;
    }

    void beginField() { start_ = identity_.used_; }

    // The filter value from the digits of field 0.
    void setFilterFromField0()
    {
        identity_.filter_ = 0;
        for (const char digit : identity_.fieldText(0))
            identity_.filter_ = identity_.filter_ * 10 + (digit - '0');
    }

    std::string_view textSince(std::uint16_t start) const
    {
        return {identity_.text_.data() + start, static_cast<std::size_t>(identity_.used_ - start)};
    }
    std::uint16_t used() const { return identity_.used_; }

    bool append(char c)
    {
        if (identity_.used_ >= identity_.text_.size())
            return false;
        identity_.text_[identity_.used_++] = c;
        return true;
    }

    // Decimal digits, zero-padded to `digits` (0: as many as it takes); false when they do not fit.
    bool appendDecimal(std::uint64_t value, unsigned digits)
    {
        // Two digits per division: a decode spends most of its time here otherwise.
        static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                         "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                         "8081828384858687888990919293949596979899";
        std::array<char, 20> scratch;
        char *const end = scratch.data() + scratch.size();
        char *first = end;
        for (; value >= 100; value /= 100) {
            const std::size_t pair = 2 * static_cast<std::size_t>(value % 100);
            *--first = kPairs[pair + 1];
            *--first = kPairs[pair];
        }
        if (value >= 10) {
            *--first = kPairs[2 * value + 1];
            *--first = kPairs[2 * value];
        } else {
            *--first = static_cast<char>('0' + value);
        }
        const auto count = static_cast<unsigned>(end - first);
        if (digits != 0 && count > digits)
            return false;
        const unsigned width = count > digits ? count : digits;
        if (identity_.used_ + width > identity_.text_.size())
            return false;
        char *out = identity_.text_.data() + identity_.used_;
        std::fill_n(out, width - count, '0');
        std::copy(first, end, out + (width - count));
        identity_.used_ = static_cast<std::uint16_t>(identity_.used_ + width);
        return true;
    }

    // Drops the field's first character (the 1 kept before a serial's leading zeros); a lone 1 would leave an
    // empty serial, which no scheme has.
    bool dropFirst()
    {
        if (identity_.used_ - start_ < 2 || identity_.text_[start_] != '1')
            return false;
        ++start_;
        return true;
    }

    // False when the identity holds no more fields.
    bool endField(const char *name, const char *ai = nullptr)
    {
        if (identity_.fieldCount_ >= Identity::kMaxFields)
            return false;
        identity_.names_[identity_.fieldCount_] = name;
        identity_.ais_[identity_.fieldCount_] = ai;
        identity_.fields_[identity_.fieldCount_++] = {start_, static_cast<std::uint16_t>(identity_.used_ - start_)};
        return true;
    }

    // Moves the field at `index` after the last one.
    void moveFieldToEnd(std::size_t index)
    {
        const std::size_t end = identity_.fieldCount_;
        std::rotate(identity_.fields_.begin() + index, identity_.fields_.begin() + index + 1,
                    identity_.fields_.begin() + end);
        std::rotate(identity_.names_.begin() + index, identity_.names_.begin() + index + 1,
                    identity_.names_.begin() + end);
        std::rotate(identity_.ais_.begin() + index, identity_.ais_.begin() + index + 1, identity_.ais_.begin() + end);
    }

    std::size_t fieldCount() const { return identity_.fieldCount_; }
    const Identity &identity() const { return identity_; }

private:
    Identity &identity_;
    std::uint16_t start_ = 0;
};

} // namespace korvan::epc
