// Fills an Identity's fields while a decoder reads an EPC: the text of each
// field is appended, then the field is closed with its name.
#pragma once

#include <algorithm>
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
        unsigned count = 1;
        for (std::uint64_t rest = value / 10; rest != 0; rest /= 10)
            ++count;
        if (digits != 0 && count > digits)
            return false;
        const unsigned width = count > digits ? count : digits;
        if (identity_.used_ + width > identity_.text_.size())
            return false;
        char *out = identity_.text_.data() + identity_.used_;
        for (unsigned i = width; i-- > 0; value /= 10)
            out[i] = static_cast<char>('0' + value % 10);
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
