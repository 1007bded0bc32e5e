#include "gen2/EncodeForm.h"

#include <algorithm>

#include "epc/Characters.h"

namespace {
constexpr std::size_t kSsccDigits = 17;        // extension digit, company prefix, serial reference
constexpr std::size_t kGraiPrefixAndType = 12; // company prefix and asset type

bool allDigits(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string withCheckDigit(const std::string &digits) { return digits + korvan::epc::gs1CheckDigit(digits); }

ElementString refused(std::string why) { return {{}, std::move(why)}; }

ElementString sscc(const EncodeInputs &in)
{
    if (in.extra.size() != 1 || !allDigits(in.extra))
        return refused("the extension digit is one digit, 0 to 9");
    const std::size_t referenceDigits = kSsccDigits - 1 - std::min(in.key.size(), kSsccDigits - 1);
    if (!allDigits(in.serial) || in.serial.size() > referenceDigits)
        return refused("the serial reference takes 1 to " + std::to_string(referenceDigits) +
                       " digits with a company prefix of " + std::to_string(in.key.size()) + " digits");
    const std::string reference = std::string(referenceDigits - in.serial.size(), '0') + in.serial;
    return {"(00)" + withCheckDigit(in.extra + in.key + reference), {}};
}

ElementString grai(const EncodeInputs &in)
{
    const std::size_t typeDigits = kGraiPrefixAndType - std::min(in.key.size(), kGraiPrefixAndType);
    if (in.extra.size() != typeDigits || (typeDigits > 0 && !allDigits(in.extra)))
        return refused("the asset type takes " + std::to_string(typeDigits) + " digits with a company prefix of " +
                       std::to_string(in.key.size()) + " digits");
    return {"(8003)" + withCheckDigit("0" + in.key + in.extra) + in.serial, {}};
}
} // namespace

const std::vector<EncodeScheme> &EncodeSchemes()
{
    static const std::vector<EncodeScheme> schemes{
        {"sgtin-96", "SGTIN-96", EncodeKey::Gtin, true}, {"sgtin-198", "SGTIN-198", EncodeKey::Gtin, true},
        {"sgtin+", "SGTIN+", EncodeKey::Gtin, false},    {"sscc-96", "SSCC-96", EncodeKey::Sscc, false},
        {"sgln-96", "SGLN-96", EncodeKey::Gln, true},    {"grai-96", "GRAI-96", EncodeKey::Grai, false},
        {"giai-96", "GIAI-96", EncodeKey::Giai, false},
    };
    return schemes;
}

const EncodeScheme *EncodeSchemeNamed(const std::string &name)
{
    for (const EncodeScheme &scheme : EncodeSchemes())
        if (name == scheme.name)
            return &scheme;
    return nullptr;
}

EncodeFieldCaptions FieldCaptionsOf(EncodeKey key)
{
    constexpr MessagePair prefix{"厂商识别代码:", "Company prefix:"};
    constexpr MessagePair none{"", ""};
    switch (key) {
    case EncodeKey::Gtin:
        break;
    case EncodeKey::Sscc:
        return {prefix, {"扩展位:", "Extension digit:"}, {"系列代码:", "Serial reference:"}};
    case EncodeKey::Gln:
        return {{"GLN:", "GLN:"}, none, {"扩展代码:", "Extension:"}};
    case EncodeKey::Grai:
        return {prefix, {"资产类型:", "Asset type:"}, {"序列号:", "Serial:"}};
    case EncodeKey::Giai:
        return {prefix, none, {"资产代码:", "Asset reference:"}};
    }
    return {{"GTIN-14:", "GTIN-14:"}, none, {"序列号:", "Serial:"}};
}

bool HasExtraField(EncodeKey key) { return key == EncodeKey::Sscc || key == EncodeKey::Grai; }

ElementString ElementStringOf(const EncodeInputs &inputs)
{
    const EncodeScheme *scheme = EncodeSchemeNamed(inputs.scheme);
    if (scheme == nullptr)
        return refused("no EPC scheme is called '" + inputs.scheme + "'");
    if (inputs.key.empty())
        return refused(scheme->key == EncodeKey::Gtin  ? "the GTIN-14 is needed"
                       : scheme->key == EncodeKey::Gln ? "the GLN is needed"
                                                       : "the company prefix is needed");
    if (scheme->key != EncodeKey::Gtin && scheme->key != EncodeKey::Gln && !allDigits(inputs.key))
        return refused("the company prefix is digits only");
    switch (scheme->key) {
    case EncodeKey::Gtin:
        return {"(01)" + inputs.key + "(21)" + inputs.serial, {}};
    case EncodeKey::Sscc:
        return sscc(inputs);
    case EncodeKey::Gln:
        return {"(414)" + inputs.key + "(254)" + inputs.serial, {}};
    case EncodeKey::Grai:
        return grai(inputs);
    case EncodeKey::Giai:
        break;
    }
    return {"(8004)" + inputs.key + inputs.serial, {}};
}

korvan::epc::Encoded EncodeInputsToEpc(const EncodeInputs &inputs)
{
    const ElementString element = ElementStringOf(inputs);
    if (!element.error.empty())
        return {{}, element.error};
    const EncodeScheme &scheme = *EncodeSchemeNamed(inputs.scheme);
    const int prefixLength = scheme.asksCompanyPrefixLength || scheme.key == EncodeKey::Gtin
                                 ? inputs.companyPrefixLength
                                 : static_cast<int>(inputs.key.size());
    return korvan::epc::encodeElementString(scheme.name, element.text, inputs.filter, prefixLength);
}

std::optional<std::string> NextSerial(const std::string &serial)
{
    if (!allDigits(serial))
        return std::nullopt;
    std::string next = serial;
    for (auto digit = next.rbegin(); digit != next.rend(); ++digit) {
        if (*digit != '9') {
            ++*digit;
            return next;
        }
        *digit = '0';
    }
    return "1" + next;
}
