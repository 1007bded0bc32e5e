/*
 * Builds a GS1 element string from the form's inputs, has the codec turn it into an EPC, and words
 * refusals in the dialog's language. Only what is needed to assemble the string is checked here,
 * such as digit counts that depend on the company prefix; other refusals come from the codec.
 * Refusals travel as English sentences, and their translation matches the whole sentence. A
 * changed wording therefore needs its pattern changed too, or it shows in English. Counting up a
 * serial stands apart from this path and works on the text alone.
 */
#include "gen2/EncodeForm.h"

#include <algorithm>
#include <regex>

#include "epc/Characters.h"

namespace {
constexpr std::size_t kSsccDigits = 17;        // extension digit, company prefix, serial reference
constexpr std::size_t kGraiPrefixAndType = 12; // company prefix and asset type

// False for an empty text, so callers need no separate check. Comparing with '0' and '9' avoids
// isdigit, which is undefined for the negative char values that UTF-8 bytes can have.
bool allDigits(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string withCheckDigit(const std::string &digits) { return digits + korvan::epc::gs1CheckDigit(digits); }

// A refusal has an empty text and a reason; callers recognise it by the non-empty error.
ElementString refused(std::string why) { return {{}, std::move(why)}; }

// The digits are the extension, the prefix and the reference padded with zeros to 17, then the
// check digit. Extension 1, prefix 0614141 and reference 1 leave 17 - 1 - 7 = 9 reference digits,
// so 10614141000000001 gets check digit 9 and the result is (00)106141410000000019.
ElementString sscc(const EncodeInputs &in)
{
    if (in.extra.size() != 1 || !allDigits(in.extra))
        return refused("the extension digit is one digit, 0 to 9");
    // The sizes are unsigned, so min() keeps an overlong prefix from wrapping the subtraction. A
    // prefix of 16 digits or more leaves 0, and then every serial is refused: an empty one fails
    // allDigits(), and any other is too long.
    const std::size_t referenceDigits = kSsccDigits - 1 - std::min(in.key.size(), kSsccDigits - 1);
    if (!allDigits(in.serial) || in.serial.size() > referenceDigits)
        return refused("the serial reference takes 1 to " + std::to_string(referenceDigits) +
                       " digits with a company prefix of " + std::to_string(in.key.size()) + " digits");
    // Cannot wrap, because a serial longer than referenceDigits was refused above.
    const std::string reference = std::string(referenceDigits - in.serial.size(), '0') + in.serial;
    return {"(00)" + withCheckDigit(in.extra + in.key + reference), {}};
}

// Prefix and asset type together fill 12 digits. A leading 0 and the check digit make 14, and the
// serial follows directly. Prefix 0614141, type 12345 and serial 5678 give
// (8003)006141411234525678, where the 2 before 5678 is the check digit.
ElementString grai(const EncodeInputs &in)
{
    const std::size_t typeDigits = kGraiPrefixAndType - std::min(in.key.size(), kGraiPrefixAndType);
    // A 12-digit prefix leaves no room for a type, so the field must then be empty. The typeDigits
    // test is needed because allDigits() is false for an empty text.
    if (in.extra.size() != typeDigits || (typeDigits > 0 && !allDigits(in.extra)))
        return refused("the asset type takes " + std::to_string(typeDigits) + " digits with a company prefix of " +
                       std::to_string(in.key.size()) + " digits");
    return {"(8003)" + withCheckDigit("0" + in.key + in.extra) + in.serial, {}};
}
} // namespace

// The order is that of the dialog's list, whose index is used to look up a scheme here. The last
// value tells whether the form asks for the company prefix length. The vector is static, so
// pointers and references into it stay valid.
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

// The match is exact, including case. Null means an unknown name, which callers must handle before
// using the result.
const EncodeScheme *EncodeSchemeNamed(const std::string &name)
{
    for (const EncodeScheme &scheme : EncodeSchemes())
        if (name == scheme.name)
            return &scheme;
    return nullptr;
}

// GTIN leaves the switch and gets the return at the end, which also gives the function a value on
// every path. A key with an empty extra caption must be one for which HasExtraField() is false, so
// that the dialog hides the field.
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

// Checks run from the general to the particular: scheme, presence of a key, digits, then the
// scheme's own layout. The first failure is the one reported.
ElementString ElementStringOf(const EncodeInputs &inputs)
{
    const EncodeScheme *scheme = EncodeSchemeNamed(inputs.scheme);
    if (scheme == nullptr)
        return refused("no EPC scheme is called '" + inputs.scheme + "'");
    if (inputs.key.empty())
        return refused(scheme->key == EncodeKey::Gtin  ? "the GTIN-14 is needed"
                       : scheme->key == EncodeKey::Gln ? "the GLN is needed"
                                                       : "the company prefix is needed");
    // For these schemes the key is the company prefix and its size is used as a digit count, so a
    // stray character would shift every length derived from it. GTIN and GLN keys go on as typed
    // for the codec to judge.
    if (scheme->key != EncodeKey::Gtin && scheme->key != EncodeKey::Gln && !allDigits(inputs.key))
        return refused("the company prefix is digits only");
    switch (scheme->key) {
    case EncodeKey::Gtin:
        // The key already includes its check digit, so none is added. The dialog's starting values
        // give (01)80614141123458(21)1.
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
    // Prefix and asset reference run together without a check digit. Nothing in the text marks
    // where the prefix ends, so the codec depends on the length passed beside it.
    return {"(8004)" + inputs.key + inputs.serial, {}};
}

korvan::epc::Encoded EncodeInputsToEpc(const EncodeInputs &inputs)
{
    const ElementString element = ElementStringOf(inputs);
    if (!element.error.empty())
        return {{}, element.error};
    // Never null here, since ElementStringOf() refuses an unknown name and that refusal has
    // already been returned.
    const EncodeScheme &scheme = *EncodeSchemeNamed(inputs.scheme);
    // Where the key is itself the prefix, its size is the length: 0614141 gives 7. A GTIN-14 is
    // always 14 digits and says nothing about its prefix, so SGTIN+ also takes the number from the
    // inputs although the form does not ask for it.
    const int prefixLength = scheme.asksCompanyPrefixLength || scheme.key == EncodeKey::Gtin
                                 ? inputs.companyPrefixLength
                                 : static_cast<int>(inputs.key.size());
    return korvan::epc::encodeElementString(scheme.name, element.text, inputs.filter, prefixLength);
}

namespace {
struct ReasonPattern {
    // Must match a reason from start to end, so brackets and plus signs that belong to the
    // sentence are escaped in the table.
    std::regex english;
    const char *chinese; // $1, $2, … the parts the pattern keeps
};

// Every refusal the form and the codec word, whole; one that matches none stays in English.
const std::vector<ReasonPattern> &reasonPatterns()
{
    // Built on the first call and kept, because compiling this many regular expressions for each
    // keystroke that fails to encode would be wasteful. The first match wins, so the order of
    // entries counts when a quoted input makes a reason fit more than one.
    static const std::vector<ReasonPattern> patterns = [] {
        const std::pair<const char *, const char *> table[] = {
            // The form's own.
            {"the extension digit is one digit, 0 to 9", "扩展位是一位数字(0 至 9)"},
            {"the serial reference takes 1 to (\\d+) digits with a company prefix of (\\d+) digits",
             "厂商识别代码为 $2 位时，系列代码为 1 至 $1 位数字"},
            {"the asset type takes (\\d+) digits with a company prefix of (\\d+) digits",
             "厂商识别代码为 $2 位时，资产类型为 $1 位数字"},
            {"the GTIN-14 is needed", "需要填写 GTIN-14"},
            {"the GLN is needed", "需要填写 GLN"},
            {"the company prefix is needed", "需要填写厂商识别代码"},
            {"the company prefix is digits only", "厂商识别代码只能是数字"},
            {"no EPC scheme is called '(.*)'", "没有名为 '$1' 的 EPC 编码方案"},
            // The fields of a scheme.
            {"(.+) takes no digits with this company prefix", "$1 在此厂商识别代码长度下不含数字"},
            {"(.+) must be decimal digits, not '(.*)'", "$1 必须是十进制数字，而不是 '$2'"},
            {"(.+) must have (\\d+) digits with this company prefix", "$1 在此厂商识别代码长度下必须为 $2 位数字"},
            {"(.+) '(.*)' has leading zeros, which this scheme cannot keep", "$1 '$2' 有前导零，此编码方案无法保留"},
            {"(.+) (\\S+) is too large for this scheme", "$1 $2 超出此编码方案的范围"},
            {"(.+): the character '(.)' is not allowed", "$1: 不允许使用字符 '$2'"},
            {"(.+) must have 1 to (\\d+) characters", "$1 必须为 1 至 $2 个字符"},
            {"(.+) must have (\\d+) characters", "$1 必须为 $2 个字符"},
            {"(.+): the EPC would be longer than 496 bits", "$1: EPC 将超过 496 位"},
            {"(.+): the EPC would be (\\d+) bits, longer than 496", "$1: EPC 将为 $2 位，超过 496 位"},
            {"(.+) has no partition for a company prefix of (\\d+) digits(?: \\(6 to 12\\))?",
             "$1 没有适用于 $2 位厂商识别代码的分区(6 至 12 位)"},
            {"a (.+) tag URI reads (.+)", "$1 标签 URI 的格式为 $2"},
            {"a tag URI starts with urn:epc:tag:", "标签 URI 以 urn:epc:tag: 开头"},
            // The element string and its AIs.
            {"an element string reads \\(AI\\)value\\(AI\\)value…, not '(.*)'",
             "元素串的格式为 (AI)值(AI)值…，而不是 '$1'"},
            {"the element string is empty", "元素串为空"},
            {"\\((\\d+)\\) has more characters than (.+) takes", "($1) 的字符多于 $2 所能容纳的"},
            {"\\((\\d+)\\) must start with (.+) for (.+)", "用于 $3 时 ($1) 必须以 $2 开头"},
            {"\\((\\d+)\\): the check digit should be (.)", "($1): 校验位应为 $2"},
            {"\\((\\d+)\\) is too short for (.+) with this company prefix",
             "在此厂商识别代码长度下 ($1) 对 $2 而言太短"},
            {"(\\(\\d+\\)) is not an AI that an EPC can carry", "$1 不是 EPC 可以携带的 AI"},
            {"(.+) needs one of the dates (.+)", "$1 需要以下日期之一: $2"},
            {"(.+) needs the element (.+)", "$1 需要元素 $2"},
            {"(\\(\\d+\\)) is given twice", "$1 出现了两次"},
            {"\\(00\\) can be no further AI, only an SSCC's identifier", "(00) 只能作为 SSCC 的标识，不能作为附加 AI"},
            {"(.+) needs the hostname of its Digital Link", "$1 需要其数字链接的主机名"},
            {"(.+) carries no hostname \\(its \"\\+\\+\" twin does\\)", "$1 不携带主机名(其 \"++\" 版本携带)"},
            {"(.+) filter must be 0 to 7, not (\\d+)", "$1 过滤值必须为 0 至 7，而不是 $2"},
            {"the hostname '(.*)' must be 1 to 63 letters, digits, dots and hyphens, starting with a letter or digit",
             "主机名 '$1' 必须为 1 至 63 个字母、数字、点或连字符，并以字母或数字开头"},
            // An AI's value.
            {"(\\(\\d+\\)) has (\\d+) characters, more than (\\d+)", "$1 有 $2 个字符，超过 $3 个"},
            {"(\\(\\d+\\)) must start with digits", "$1 必须以数字开头"},
            {"(\\(\\d+\\)) must be a date YYMMDD \\(month 01-12, day 00-31\\)",
             "$1 必须是日期 YYMMDD(月 01-12，日 00-31)"},
            {"(\\(\\d+\\)) must be a date YYMMDD or two, YYMMDDYYMMDD", "$1 必须是一个或两个日期 YYMMDDYYMMDD"},
            {"(\\(\\d+\\)) must be a date and time YYMMDDhhmm", "$1 必须是日期和时间 YYMMDDhhmm"},
            {"(\\(\\d+\\)) must be a date YYMMDD", "$1 必须是日期 YYMMDD"},
            {"(\\(\\d+\\)) must end in a time hhmm \\(hour 00-23, minute 00-59\\)",
             "$1 必须以时间 hhmm 结尾(时 00-23，分 00-59)"},
            {"(\\(\\d+\\)) must be up to (\\d+) digits", "$1 最多为 $2 位数字"},
            {"(\\(\\d+\\)) must be (\\d+) digits", "$1 必须为 $2 位数字"},
            {"(\\(\\d+\\)) has characters after its value", "$1 的值后面还有字符"},
            {"(\\(\\d+\\)) must be 0 or 1", "$1 必须为 0 或 1"},
            {"(\\(\\d+\\)) must be a country code of two capitals", "$1 必须是两个大写字母的国家代码"},
            {"(\\(\\d+\\)) may end only in a minus sign", "$1 只能以减号结尾"},
            {"(\\(\\d+\\)) must read n/m with one digit each", "$1 必须写成 n/m，各为一位数字"},
            {"(\\(\\d+\\)) has an encoding \\(variable-precision date and time\\) that this program does not write",
             "$1 的编码(可变精度日期时间)本程序不支持写入"},
            {"(\\(\\d+\\)) holds the character '(.)', which this AI does not take", "$1 含有此 AI 不接受的字符 '$2'"},
            {"(\\(\\d+\\)) has a wrong check digit: it should be (.)", "$1 的校验位错误: 应为 $2"},
        };
        std::vector<ReasonPattern> compiled;
        for (const auto &[english, chinese] : table)
            compiled.push_back({std::regex(english), chinese});
        return compiled;
    }();
    return patterns;
}

// The tag URI's field names as the dialog's captions call them.
std::string chineseFieldNames(std::string text)
{
    // The word boundaries keep serial from matching inside serialref, which has its own entry.
    static const std::pair<std::regex, const char *> names[] = {
        {std::regex("\\bgs1companyprefix\\b"), "厂商识别代码"},
        {std::regex("\\bitemref\\b"), "商品项目代码"},
        {std::regex("\\bserialref\\b"), "系列代码"},
        {std::regex("\\bserial\\b"), "序列号"},
        {std::regex("\\blocationref\\b"), "位置代码"},
        {std::regex("\\bextension\\b"), "扩展代码"},
        {std::regex("\\bassettype\\b"), "资产类型"},
        {std::regex("\\bindassetref\\b"), "资产代码"},
    };
    for (const auto &[name, chinese] : names)
        text = std::regex_replace(text, name, chinese);
    return text;
}
} // namespace

// The pattern's groups carry numbers and typed values into the translation, where they may change
// places. For "the asset type takes 5 digits with a company prefix of 7 digits", $1 is 5 and $2 is
// 7, and the Chinese sentence names the 7 first. Field names are replaced afterwards, in the
// finished sentence.
std::string EncodeReasonText(const std::string &reason, int languageFlag)
{
    if (languageFlag != 0)
        return reason;
    for (const ReasonPattern &pattern : reasonPatterns()) {
        std::smatch parts;
        if (std::regex_match(reason, parts, pattern.english))
            return chineseFieldNames(parts.format(pattern.chinese));
    }
    return reason;
}

// Adds one to the decimal text itself, so a serial of any length cannot overflow and leading zeros
// are kept: 0099 becomes 0100. An empty serial or one with other characters has no next. The
// length a scheme allows is not checked here.
std::optional<std::string> NextSerial(const std::string &serial)
{
    if (!allDigits(serial))
        return std::nullopt;
    std::string next = serial;
    // Goes from the last digit leftwards: a 9 becomes 0 and carries on, and the first other digit
    // takes the carry and ends the work.
    for (auto digit = next.rbegin(); digit != next.rend(); ++digit) {
        if (*digit != '9') {
            ++*digit;
            return next;
        }
        *digit = '0';
    }
    // Reached only when every digit was 9. All are 0 by now, so the carry becomes a new leading
    // digit: 999 gives 1000.
    return "1" + next;
}
