/*
 * Turns a tag URI or an element string into the bits of an EPC and returns them as hex, or returns
 * the reason it cannot. Both routes reduce the input to one text per field, in the order of a
 * SchemeOption's fields, and encodeFields then writes those texts segment by segment. A tag URI
 * finds its option by trying the templates in turn; an element string needs the caller's company
 * prefix length to choose one. Errors travel as strings, where an empty string means success.
 * Schemes with a plus layout leave this path early and go to encodePlus.
 */
#include "epc/Encode.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "epc/BitField.h"
#include "epc/Characters.h"
#include "epc/PlusScheme.h"

namespace korvan::epc {

namespace {

using FieldTexts = std::vector<std::string>;

// True for empty text as well, so writeInteger tests for emptiness separately.
bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string describe(const Scheme &scheme, const FieldLayout &field)
{
    return std::string(scheme.name) + " " + field.name;
}

// Parses decimal digits into value; false when it does not fit 64 bits.
bool parseDecimal(std::string_view text, std::uint64_t &value)
{
    value = 0;
    for (const char c : text) {
        // Relies on the caller having run allDigits; another character would give a meaningless
        // digit.
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value * 10 + digit cannot wrap. With value
        // 1844674407370955161 a digit 5 still fits, giving the 64-bit maximum, while a digit 6 is
        // refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

// Checks the text against the field's layout before writing, so a refused field adds no bits. The
// text is taken by value because a leading 1 may be inserted into it.
std::string writeInteger(const Scheme &scheme, const FieldLayout &field, std::string text, BitWriter &bits)
{
    // A maximum of 0 marks a field that has no digits in this partition. Its bits are still
    // written as zeros to keep the later segments in place.
    if (field.maximum == 0) {
        if (!text.empty())
            return describe(scheme, field) + " takes no digits with this company prefix";
        bits.write(0, field.bits);
        return {};
    }
    if (text.empty() || !allDigits(text))
        return describe(scheme, field) + " must be decimal digits, not '" + text + "'";
    // The length is compared before the 1 is inserted, so field.digits counts the digits the
    // caller gave.
    if (field.digits != 0 && text.size() != field.digits)
        return describe(scheme, field) + " must have " + std::to_string(field.digits) +
               " digits with this company prefix";
    // A number loses its leading zeros in binary. With prefixOne, "007" is stored as 1007 and the
    // zeros survive; without it, a variable-length "007" would come back as 7 and is refused,
    // though a single "0" is fine.
    if (field.prefixOne)
        text.insert(text.begin(), '1');
    else if (field.digits == 0 && text.size() > 1 && text[0] == '0')
        return describe(scheme, field) + " '" + text + "' has leading zeros, which this scheme cannot keep";
    std::uint64_t value = 0;
    // The inserted 1 counts towards the maximum but is cut from the message, so the user sees the
    // number as typed.
    if (!parseDecimal(text, value) || value > field.maximum)
        return describe(scheme, field) + " " + text.substr(field.prefixOne ? 1 : 0) + " is too large for this scheme";
    bits.write(value, field.bits);
    return {};
}

std::string checkCharacters(const Scheme &scheme, const FieldLayout &field, std::string_view text)
{
    for (const char c : text)
        if (!allowedIn(field.kind, c))
            return describe(scheme, field) + ": the character '" + std::string(1, c) + "' is not allowed";
    return {};
}

// Writes a text field in the character width of its kind. Characters and length are checked first,
// so the loops below can write without further tests.
std::string writeString(const Scheme &scheme, const FieldLayout &field, const std::string &text, BitWriter &bits)
{
    if (std::string error = checkCharacters(scheme, field, text); !error.empty())
        return error;
    const std::string count = std::to_string(field.digits);
    // String6 has no padding or length mark, so it must be filled exactly; the other kinds take 1
    // up to field.digits characters.
    if (field.kind == FieldKind::String6 && text.size() != field.digits)
        return describe(scheme, field) + " must have " + count + " characters";
    if (text.empty() || text.size() > field.digits)
        return describe(scheme, field) + " must have 1 to " + count + " characters";
    switch (field.kind) {
    case FieldKind::String7:
        for (const char c : text)
            bits.write(static_cast<unsigned char>(c), 7);
        // Fills the rest of the field with zeros: 4 characters in a 140-bit field use 28 bits and
        // leave 112. The subtraction is unsigned, so a layout must give at least 7 bits for each
        // permitted character.
        bits.write(0, field.bits - 7 * static_cast<unsigned>(text.size()));
        break;
    case FieldKind::String6:
    case FieldKind::String6Terminated:
        // Both kinds write just their characters. What follows a terminated string comes from
        // later segments or from the zero padding in encodeFields.
        for (const char c : text)
            bits.write(sixBitCode(c), 6);
        break;
    case FieldKind::String8:
        // Short text is padded on the left with spaces: 4 characters in a 6-character field get
        // two spaces in front.
        for (std::size_t i = text.size(); i < field.digits; ++i)
            bits.write(' ', 8);
        for (const char c : text)
            bits.write(static_cast<unsigned char>(c), 8);
        break;
    // Integers go to writeInteger instead; the case is here to complete the switch.
    case FieldKind::Integer:
        break;
    }
    return {};
}

// Writes the header, then the option's segments in order. The texts must be indexed like
// option.fields. The first field that fails ends the work, and the bits written so far are
// dropped.
Encoded encodeFields(const Scheme &scheme, const SchemeOption &option, const FieldTexts &texts)
{
    BitWriter bits;
    bits.write(scheme.header, 8);
    for (const Segment &segment : option.segments) {
        // A negative field index marks a segment of constant bits taken from the table.
        if (segment.field < 0) {
            bits.write(segment.literal, segment.bits);
            continue;
        }
        const auto index = static_cast<std::size_t>(segment.field);
        const FieldLayout &field = option.fields[index];
        std::string error = field.kind == FieldKind::Integer ? writeInteger(scheme, field, texts[index], bits)
                                                             : writeString(scheme, field, texts[index], bits);
        if (!error.empty())
            return {{}, error};
    }
    // A tagBits of 0 means the scheme has no fixed length, so the limit of 31 words of 16 bits is
    // checked here.
    if (scheme.tagBits == 0 && bits.bits() > 496)
        return {{}, std::string(scheme.name) + ": the EPC would be longer than 496 bits"};
    // Fixed-length schemes are filled with zeros up to tagBits; for a tagBits of 0 the loop does
    // not run.
    while (bits.bits() < scheme.tagBits)
        bits.write(0, 1);
    return {bits.wordsHex(), {}};
}

// The form's template for messages: "urn:epc:tag:sgtin-96:filter.gs1companyprefix.itemref.serial".
std::string shapeOf(const SchemeOption &option, std::span<const FormatOp> form)
{
    std::string shape;
    for (const FormatOp &op : form)
        shape += op.field >= 0 ? option.fields[static_cast<std::size_t>(op.field)].name : op.text;
    return shape;
}

// Splits a tag URI by its option's template into field texts (unescaped).
// Fields end at the next '.'; the last one takes the rest. Strict: fields of
// fixed length must have it (which picks the partition).
bool parseByForm(std::string_view text, const SchemeOption &option, std::span<const FormatOp> form, bool strict,
                 FieldTexts &texts)
{
    // Callers reuse one vector for several options, so texts left by a failed attempt are cleared
    // first.
    texts.assign(option.fields.size(), {});
    for (std::size_t i = 0; i < form.size(); ++i) {
        const FormatOp &op = form[i];
        if (op.kind == FormatOp::Kind::Text) {
            const std::size_t length = std::strlen(op.text);
            if (text.substr(0, length) != op.text)
                return false;
            text.remove_prefix(length);
            continue;
        }
        // The '.' itself stays in the text, and the template's next literal has to consume it.
        const std::size_t end = i + 1 < form.size() ? text.find('.') : text.size();
        if (end == std::string_view::npos)
            return false;
        const FieldLayout &layout = option.fields[static_cast<std::size_t>(op.field)];
        std::string &field = texts[static_cast<std::size_t>(op.field)];
        if (op.kind == FormatOp::Kind::FieldUrn) {
            if (!unescape(text.substr(0, end), field))
                return false;
        } else {
            field = text.substr(0, end);
        }
        // Integers with a digit count and String6 fields have a set length. It is compared after
        // unescaping, so an escape sequence counts as the character it stands for.
        const bool fixed =
            (layout.kind == FieldKind::Integer && layout.digits != 0) || layout.kind == FieldKind::String6;
        if (strict && fixed && field.size() != layout.digits)
            return false;
        text.remove_prefix(end);
    }
    // Text left over after a closing literal means the template does not fit.
    return text.empty();
}

// Index of the company prefix among the option's fields, or -1 for an option without one.
int companyPrefixField(const SchemeOption &option)
{
    for (std::size_t i = 0; i < option.fields.size(); ++i)
        if (std::strcmp(option.fields[i].name, "gs1companyprefix") == 0)
            return static_cast<int>(i);
    return -1;
}

struct ElementValue {
    std::string ai;
    std::string value;
};

// "(01)80614141123458(21)6789" into its elements. Values may hold brackets
// too: an element starts only at an AI the scheme takes.
bool splitElements(std::string_view text, std::span<const FormatOp> form, std::vector<ElementValue> &elements)
{
    // Length of the bracketed AI at this position, or 0 if none of the template's AIs starts
    // there; "(21)" gives 4.
    const auto elementAt = [&](std::size_t at) -> std::size_t {
        for (const FormatOp &op : form) {
            const std::string_view ai = op.text;
            const bool fits = at + ai.size() + 2 <= text.size();
            if (op.kind == FormatOp::Kind::AiStart && fits && text[at] == '(' && text.substr(at + 1, ai.size()) == ai &&
                text[at + 1 + ai.size()] == ')')
                return ai.size() + 2;
        }
        return 0;
    };
    while (!text.empty()) {
        const std::size_t head = elementAt(0);
        if (head == 0)
            return false;
        ElementValue element{std::string(text.substr(1, head - 2)), {}};
        std::size_t next = head;
        // A '(' ends the value only when a known AI follows it. With 21 in the template,
        // "(21)a(b)" has the value "a(b)".
        while (next < text.size() && (text[next] != '(' || elementAt(next) == 0))
            ++next;
        element.value = text.substr(head, next - head);
        text.remove_prefix(next);
        elements.push_back(std::move(element));
    }
    return !elements.empty();
}

// The pointer refers into the vector, which must not change while it is used. Lookup by AI lets
// the elements come in a different order from the template.
const ElementValue *findElement(const std::vector<ElementValue> &elements, std::string_view ai)
{
    for (const ElementValue &element : elements)
        if (element.ai == ai)
            return &element;
    return nullptr;
}

// Walks the element string's template, taking each field's characters from its element.
std::string fieldsFromElements(const Scheme &scheme, const SchemeOption &option,
                               const std::vector<ElementValue> &elements, FieldTexts &texts)
{
    const std::span<const FormatOp> form = option.elementString;
    std::string_view value;
    std::string ai;
    std::string consumed;
    // Characters left in an element when its template part ends are an error. Before the first AI
    // there is nothing to check.
    const auto finishElement = [&]() -> std::string {
        if (!ai.empty() && !value.empty())
            return "(" + ai + ") has more characters than " + std::string(scheme.name) + " takes";
        return {};
    };
    for (std::size_t i = 0; i < form.size(); ++i) {
        const FormatOp &op = form[i];
        // True when the template moves to another AI or ends after this step.
        const bool lastOfElement = i + 1 == form.size() || form[i + 1].kind == FormatOp::Kind::AiStart;
        std::string *field = op.field >= 0 ? &texts[static_cast<std::size_t>(op.field)] : nullptr;
        const FieldLayout *layout = op.field >= 0 ? &option.fields[static_cast<std::size_t>(op.field)] : nullptr;
        std::size_t take = 0;
        switch (op.kind) {
        case FormatOp::Kind::AiStart: {
            if (std::string error = finishElement(); !error.empty())
                return error;
            ai = op.text;
            const ElementValue *element = findElement(elements, ai);
            if (element == nullptr)
                return std::string(scheme.name) + " needs the element (" + ai + ")";
            value = element->value;
            // The check digit covers the characters of its own element, so the record starts anew
            // with each AI.
            consumed.clear();
            continue;
        }
        case FormatOp::Kind::Text:
            take = std::strlen(op.text);
            if (value.substr(0, take) != op.text)
                return "(" + ai + ") must start with " + op.text + " for " + scheme.name;
            break;
        case FormatOp::Kind::CheckDigit:
            take = 1;
            // The emptiness test must come first, as it guards value[0].
            if (value.empty() || value[0] != gs1CheckDigit(consumed))
                return "(" + ai + "): the check digit should be " + std::string(1, gs1CheckDigit(consumed));
            break;
        case FormatOp::Kind::FirstChar:
            take = 1;
            break;
        case FormatOp::Kind::Rest:
            // FirstChar has already taken one of the field's characters. For 80614141123458 with a
            // 7-digit prefix and a 6-digit reference, the steps FirstChar, Field, Rest take 8,
            // 0614141 and 12345, so the reference becomes 812345 and the check digit is computed
            // over 8061414112345.
            take = layout->digits - 1u;
            break;
        case FormatOp::Kind::Field:
        case FormatOp::Kind::FieldUrn:
        case FormatOp::Kind::FieldUrl:
            if (layout->kind == FieldKind::Integer && layout->maximum == 0)
                take = 0; // no digits at this partition
            else
                take = lastOfElement || layout->digits == 0 ? value.size() : layout->digits;
            break;
        }
        if (value.size() < take)
            return "(" + ai + ") is too short for " + scheme.name + " with this company prefix";
        if (field)
            *field += value.substr(0, take);
        consumed += value.substr(0, take);
        value.remove_prefix(take);
    }
    // The last element has no following AI to trigger this check.
    return finishElement();
}

// Why a tag URI fits none of its scheme's partitions.
std::string whyNoPartition(const Scheme &scheme, std::string_view uri)
{
    // Repeats the parse without the length rule. The option whose prefix length matches is the one
    // the user meant, and encodeFields then names the field that is wrong.
    FieldTexts texts;
    for (const SchemeOption &option : scheme.options) {
        const int prefix = companyPrefixField(option);
        if (!parseByForm(uri, option, option.tagUri, false, texts))
            continue;
        if (prefix < 0 || texts[static_cast<std::size_t>(prefix)].size() == option.companyPrefixDigits)
            return encodeFields(scheme, option, texts).error;
    }
    const SchemeOption &first = scheme.options[0];
    // The text has the right shape but its prefix length matches no option, so that length is what
    // gets reported.
    if (first.companyPrefixDigits != 0 && parseByForm(uri, first, first.tagUri, false, texts))
        return std::string(scheme.name) + " has no partition for a company prefix of " +
               std::to_string(texts[static_cast<std::size_t>(companyPrefixField(first))].size()) + " digits (6 to 12)";
    return "a " + std::string(scheme.name) + " tag URI reads " + shapeOf(first, first.tagUri);
}

} // namespace

// Matches the name exactly, including case, and returns null when there is none.
const Scheme *schemeByName(std::string_view name)
{
    for (const Scheme &scheme : kSchemes)
        if (name == scheme.name)
            return &scheme;
    return nullptr;
}

Encoded encodeTagUri(std::string_view uri)
{
    constexpr std::string_view kPrefix = "urn:epc:tag:";
    if (uri.substr(0, kPrefix.size()) != kPrefix)
        return {{}, "a tag URI starts with urn:epc:tag:"};
    // Without a second colon find returns npos, and substr cuts the oversized count to the end of
    // the text, so the name is the whole remainder.
    const std::string_view name = uri.substr(kPrefix.size(), uri.find(':', kPrefix.size()) - kPrefix.size());
    const Scheme *scheme = schemeByName(name);
    if (scheme == nullptr)
        return {{}, "no EPC scheme is called '" + std::string(name) + "'"};
    FieldTexts texts;
    // The strict parse selects the partition: the first option whose fixed lengths all match is
    // used.
    for (const SchemeOption &option : scheme->options)
        if (parseByForm(uri, option, option.tagUri, true, texts))
            return encodeFields(*scheme, option, texts);
    return {{}, whyNoPartition(*scheme, uri)};
}

Encoded encodeElementString(std::string_view schemeName, std::string_view elementString, int filter,
                            int companyPrefixLength, std::string_view hostname)
{
    const Scheme *scheme = schemeByName(schemeName);
    if (scheme == nullptr)
        return {{}, "no EPC scheme is called '" + std::string(schemeName) + "'"};
    if (scheme->plus)
        return encodePlus(*scheme, elementString, filter, hostname);
    // An element string does not show where the company prefix ends, so the given length decides
    // the option.
    const auto option = std::find_if(scheme->options.begin(), scheme->options.end(), [&](const SchemeOption &o) {
        return o.companyPrefixDigits == companyPrefixLength;
    });
    if (option == scheme->options.end() || option->elementString.empty())
        return {{},
                std::string(scheme->name) + " has no partition for a company prefix of " +
                    std::to_string(companyPrefixLength) + " digits"};
    std::vector<ElementValue> elements;
    if (!splitElements(elementString, option->elementString, elements))
        return {{}, "an element string reads (AI)value(AI)value…, not '" + std::string(elementString) + "'"};
    FieldTexts texts(option->fields.size());
    if (std::string error = fieldsFromElements(*scheme, *option, elements, texts); !error.empty())
        return {{}, error};
    // Field 0 must be the filter in an option with an element string template. A negative filter
    // becomes text with a minus sign, which writeInteger refuses.
    texts[0] = std::to_string(filter);
    return encodeFields(*scheme, *option, texts);
}

} // namespace korvan::epc
