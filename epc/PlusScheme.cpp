/*
 * Encodes and decodes the schemes that carry whole AI values instead of partitioned fields, and
 * renders a decoded identity as text. The bits run: header, data toggle, filter, optional date,
 * identifier AIs, optional hostname, further AIs. encodePlus writes this order and readPlus reads
 * it from the toggle onward, so a change to one needs the same change in the other. On reading,
 * fields 0 and 1 are the filter and the toggle, and the key follows at kFirstAiField, where the
 * text forms expect it. Fields with an AI are element values; the hostname is the one later field
 * without.
 */
#include "epc/PlusScheme.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "epc/AiValues.h"
#include "epc/Characters.h"
#include "epc/Hostname.h"

namespace korvan::epc {

namespace {

constexpr std::size_t kMaxEpcBits = 496; // what the PC word's length bits can declare
constexpr std::size_t kFirstAiField = 2; // after filter and data toggle

// DSGTIN's date is a plain YYMMDD whatever its AI's own encoding.
AiFormat dateFormat(const PlusField &date) { return {date.ai, {AiEncoding::Date, 6, 16, 0, 0}, {}}; }

// Adds a field of a single character and no AI, as used for the filter and the data toggle.
bool appendField(IdentityBuilder &builder, const char *name, char value)
{
    builder.beginField();
    return builder.append(value) && builder.endField(name);
}

// The field is opened before readAiValue appends to it and closed with its AI, by which the text
// forms later recognise it.
bool readAiField(BitReader &bits, const AiFormat &format, const char *name, IdentityBuilder &builder)
{
    builder.beginField();
    return readAiValue(bits, format, builder) && builder.endField(name, format.ai);
}

// Looks through the fields closed so far. A hostname has no AI and is passed over.
bool hasAi(const IdentityBuilder &builder, const Identity &identity, const char *ai)
{
    for (std::size_t i = kFirstAiField; i < builder.fieldCount(); ++i)
        if (identity.fieldAi(i) && std::strcmp(identity.fieldAi(i), ai) == 0)
            return true;
    return false;
}

// Further AIs, each with its number, up to the end or zero padding; each AI at most once.
bool readFurtherAis(BitReader &bits, IdentityBuilder &builder, const Identity &identity)
{
    // Eight zero bits end the list, and so do fewer than 8 remaining bits.
    while (bits.remaining() >= 8 && bits.peek(8) != 0) {
        const AiFormat *format = readAiNumber(bits);
        // The order matters: the format must be known before its AI is compared, and a repeated AI
        // is refused before its value is read.
        if (format == nullptr || hasAi(builder, identity, format->ai) ||
            !readAiField(bits, *format, format->ai, builder))
            return false;
    }
    return true;
}

// The identifier's AIs: the key and what the scheme adds to it (DSGTIN's date too).
std::size_t identifierFields(const PlusLayout &layout) { return layout.fields.size() + (layout.dates.empty() ? 0 : 1); }

std::string upperCase(std::string text)
{
    // Changes ASCII letters alone, so "sgtin+" becomes "SGTIN+" whatever the locale.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    return text;
}

// Both members are views into the caller's element string, which must outlive the list.
struct Element {
    std::string_view ai;
    std::string_view value;
};

// "(ai)" at the text's start: the AI's length with its brackets, 0 for none an EPC carries.
std::size_t aiAt(std::string_view text)
{
    const std::size_t close = text.find(')');
    // A closing bracket at index 3 to 5 means an AI of 2 to 4 characters; "(01)" has it at 3 and
    // yields 4.
    if (text.empty() || text[0] != '(' || close == std::string_view::npos || close < 3 || close > 5)
        return 0;
    return aiFormat(text.substr(1, close - 1)) ? close + 1 : 0;
}

// "(01)80614141123458(21)6789" into its elements. A value may hold brackets:
// an element starts only at an AI that an EPC carries.
std::string splitElements(std::string_view text, std::vector<Element> &elements)
{
    while (!text.empty()) {
        const std::size_t head = aiAt(text);
        if (head == 0) {
            // A closed bracket at the start gets a message naming the AI; anything else is
            // reported as the wrong form.
            const std::size_t close = text.find(')');
            if (text[0] == '(' && close != std::string_view::npos)
                return std::string(text.substr(0, close + 1)).append(" is not an AI that an EPC can carry");
            return "an element string reads (AI)value(AI)value…, not '" + std::string(text) + "'";
        }
        std::size_t next = head;
        // Starting at head keeps the element's own AI from being matched again.
        while (next < text.size() && (text[next] != '(' || aiAt(text.substr(next)) == 0))
            ++next;
        elements.push_back({text.substr(1, head - 2), text.substr(head, next - head)});
        text.remove_prefix(next);
    }
    if (elements.empty())
        return "the element string is empty";
    return {};
}

// Takes the element with this AI out of the list.
std::optional<Element> takeElement(std::vector<Element> &elements, std::string_view ai)
{
    const auto found = std::find_if(elements.begin(), elements.end(), [&](const Element &e) { return e.ai == ai; });
    if (found == elements.end())
        return std::nullopt;
    // Copied before erase, which invalidates the iterator. The copied views stay valid because the
    // text they point to is not touched.
    const Element element = *found;
    elements.erase(found);
    return element;
}

// Lists the permitted dates, separated by commas, for the error message.
std::string datesOf(const PlusLayout &layout)
{
    std::string text;
    for (const PlusField &date : layout.dates)
        text += (text.empty() ? "" : ", ") + bracketed(date.ai);
    return text;
}

// The identifier's elements in the order they are written: DSGTIN's date (with its 4-bit type), then the AIs.
std::string writeIdentifier(const Scheme &scheme, std::vector<Element> &elements, BitWriter &bits)
{
    // Elements used here are removed from the list, so what remains when this returns are the
    // further AIs, still in the order given.
    const PlusLayout &layout = *scheme.plus;
    if (!layout.dates.empty()) {
        const auto isDate = [&](const Element &element) {
            return std::any_of(layout.dates.begin(), layout.dates.end(),
                               [&](const PlusField &date) { return element.ai == date.ai; });
        };
        const auto date = std::find_if(elements.begin(), elements.end(), isDate);
        if (date == elements.end())
            return std::string(scheme.name) + " needs one of the dates " + datesOf(layout);
        // The date's position in the layout's list is its type number on the tag, so reordering
        // that list would change the encoding. The search cannot fail, because isDate matched
        // against the same list.
        const auto type = static_cast<std::size_t>(std::find_if(layout.dates.begin(), layout.dates.end(),
                                                                [&](const PlusField &d) { return date->ai == d.ai; }) -
                                                   layout.dates.begin());
        bits.write(type, 4);
        // Taken before the erase, after which the iterator may no longer be used.
        const std::string_view value = date->value;
        elements.erase(date);
        if (std::string error = writeAiValue(bits, dateFormat(layout.dates[type]), value); !error.empty())
            return error;
    }
    for (const PlusField &field : layout.fields) {
        const std::optional<Element> element = takeElement(elements, field.ai);
        if (!element)
            return std::string(scheme.name) + " needs the element " + bracketed(field.ai);
        // The lookup is dereferenced without a test, so the AIs in a layout must be known to
        // aiFormat.
        if (std::string error = writeAiValue(bits, *aiFormat(field.ai), element->value); !error.empty())
            return error;
    }
    return {};
}

std::string writeFurtherAis(const std::vector<Element> &elements, BitWriter &bits)
{
    for (auto element = elements.begin(); element != elements.end(); ++element) {
        // Compares with the elements before this one, so the second of a pair is the one reported.
        if (std::any_of(elements.begin(), element, [&](const Element &e) { return e.ai == element->ai; }))
            return bracketed(element->ai) + " is given twice";
        if (element->ai == "00") // its number would read as the zero bits that end the AIs
            return "(00) can be no further AI, only an SSCC's identifier";
        writeAiNumber(bits, element->ai);
        // aiFormat has a result here because splitElements accepted just those AIs it knows.
        if (std::string error = writeAiValue(bits, *aiFormat(element->ai), element->value); !error.empty())
            return error;
    }
    return {};
}

// The hostname must be present exactly when the layout has a place for it; encodePlus relies on
// this and later tests only whether it is empty.
std::string checkHostname(const Scheme &scheme, std::string_view hostname)
{
    if (scheme.plus->hostname && hostname.empty())
        return std::string(scheme.name) + " needs the hostname of its Digital Link";
    if (!scheme.plus->hostname && !hostname.empty())
        return std::string(scheme.name) + " carries no hostname (its \"++\" twin does)";
    return {};
}

} // namespace

bool readPlus(BitReader &bits, const PlusLayout &layout, IdentityBuilder &builder)
{
    // Clears what an earlier attempt may have left in the builder.
    builder.reset();
    // One bit for the data toggle and three for the filter.
    if (bits.remaining() < 4)
        return false;
    const bool dataToggle = bits.read(1) != 0;
    // Three bits give 0 to 7, so the filter is a single digit. It is stored before the toggle
    // although the toggle comes first in the bits.
    if (!appendField(builder, "filter", static_cast<char>('0' + bits.read(3))) ||
        !appendField(builder, "dataToggle", dataToggle ? '1' : '0'))
        return false;
    // Reads the text of field 0, so it has to follow the closing of the filter field.
    builder.setFilterFromField0();
    if (!layout.dates.empty()) {
        if (bits.remaining() < 4)
            return false;
        const auto type = static_cast<std::size_t>(bits.read(4));
        // Four bits can give a type beyond the layout's list, so the index is tested before it is
        // used.
        if (type >= layout.dates.size() ||
            !readAiField(bits, dateFormat(layout.dates[type]), layout.dates[type].name, builder))
            return false;
    }
    for (const PlusField &field : layout.fields)
        if (!readAiField(bits, *aiFormat(field.ai), field.name, builder))
            return false;
    // The date precedes the key in the bits but follows it in the identity: date, 01, 21 becomes
    // 01, 21, date. This puts the key at kFirstAiField and must happen before the hostname is
    // added, or the date would land behind it.
    if (!layout.dates.empty())
        builder.moveFieldToEnd(kFirstAiField);
    if (layout.hostname) {
        builder.beginField();
        if (!readHostname(bits, builder) || !builder.endField("hostname"))
            return false;
    }
    // With the toggle off, the remaining bits are not examined.
    return !dataToggle || readFurtherAis(bits, builder, builder.identity());
}

std::string plusElementString(const Identity &identity)
{
    std::string out;
    // Starts after the filter and the toggle; the hostname drops out because it has no AI.
    for (std::size_t i = kFirstAiField; i < identity.fieldCount(); ++i)
        if (const char *ai = identity.fieldAi(i)) {
            out += '(';
            out += ai;
            out += ')';
            out += identity.fieldText(i);
        }
    return out;
}

// The key and the qualifiers the scheme names in the path, the other AIs as the query.
std::string plusDigitalLink(const Identity &identity)
{
    // The identity must come from a scheme with a plus layout, as the pointer is used without a
    // test.
    const PlusLayout &layout = *identity.scheme()->plus;
    std::string out = "https://id.gs1.org";
    std::vector<std::size_t> query;
    for (std::size_t i = kFirstAiField; i < identity.fieldCount(); ++i) {
        if (identity.fieldAi(i) == nullptr)
            out.replace(0, out.size(), "https://" + std::string(identity.fieldText(i)));
        else if (std::strcmp(identity.fieldAi(i), layout.fields[0].ai) != 0)
            query.push_back(i);
    }
    const auto appendPath = [&](std::size_t field) {
        out += '/';
        out += identity.fieldAi(field);
        out += '/';
        appendUrlEscaped(out, identity.fieldText(field));
    };
    appendPath(kFirstAiField);
    // The path follows the layout's order of qualifiers, not the order of the fields. One that is
    // absent is skipped.
    for (const char *qualifier : layout.linkQualifiers) {
        const auto found = std::find_if(query.begin(), query.end(), [&](std::size_t field) {
            return std::strcmp(identity.fieldAi(field), qualifier) == 0;
        });
        if (found != query.end()) {
            appendPath(*found);
            query.erase(found);
        }
    }
    for (std::size_t i = 0; i < query.size(); ++i) {
        out += i == 0 ? '?' : '&';
        out += identity.fieldAi(query[i]);
        out += '=';
        appendUrlEscaped(out, identity.fieldText(query[i]));
    }
    return out;
}

std::string plusShortForm(const Identity &identity)
{
    std::string out = upperCase(identity.scheme()->name);
    // Stops after the identifier, so the hostname and further AIs are left out. A date counts as
    // part of it and comes last.
    const std::size_t end = kFirstAiField + identifierFields(*identity.scheme()->plus);
    for (std::size_t i = kFirstAiField; i < end; ++i) {
        // A space follows the scheme name and dots separate the values, as in "SGTIN+
        // 80614141123458.6789".
        out += i == kFirstAiField ? ' ' : '.';
        out += identity.fieldText(i);
    }
    return out;
}

Encoded encodePlus(const Scheme &scheme, std::string_view elementString, int filter, std::string_view hostname)
{
    // The filter has three bits, and the cast below would turn a negative number into a large one.
    if (filter < 0 || filter > 7)
        return {{}, std::string(scheme.name) + " filter must be 0 to 7, not " + std::to_string(filter)};
    if (std::string error = checkHostname(scheme, hostname); !error.empty())
        return {{}, error};
    std::vector<Element> elements;
    if (std::string error = splitElements(elementString, elements); !error.empty())
        return {{}, error};
    // Written to its own BitWriter because the toggle stands before it in the EPC, yet its value
    // is known only once writeIdentifier has removed the identifier's elements.
    BitWriter identifier;
    if (std::string error = writeIdentifier(scheme, elements, identifier); !error.empty())
        return {{}, error};
    BitWriter bits;
    bits.write(scheme.header, 8);
    // Elements still in the list are further AIs, and the toggle announces them.
    bits.write(elements.empty() ? 0 : 1, 1);
    bits.write(static_cast<unsigned>(filter), 3);
    bits.append(identifier);
    if (!hostname.empty())
        if (std::string error = writeHostname(bits, hostname); !error.empty())
            return {{}, error};
    // Comes last, since the list of further AIs runs to the end of the EPC.
    if (std::string error = writeFurtherAis(elements, bits); !error.empty())
        return {{}, error};
    // Values vary in length, so the total is checked after everything is written.
    if (bits.bits() > kMaxEpcBits)
        return {{},
                std::string(scheme.name) + ": the EPC would be " + std::to_string(bits.bits()) +
                    " bits, longer than 496"};
    return {bits.wordsHex(), {}};
}

} // namespace korvan::epc
