/*
 * Converts EPC and TID hex to JSON lines and encodes tag URIs or GS1 element strings as EPC hex,
 * for the epc and tid commands. RunEpc and RunTid take the action word off, collect inputs from
 * the arguments or standard input, and pass them to decodeEach with EpcJson or TidJson as the
 * converter. Encoding goes through runEncode, which chooses between a tag URI and
 * encodeFromOptions. Results go to standard output and reasons to standard error, so piped output
 * holds results alone.
 */
#include "cli/EpcCommands.h"

#include <algorithm>
#include <iostream>

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "core/JsonText.h"
#include "epc/Decode.h"
#include "epc/Encode.h"
#include "epc/Tid.h"

using namespace korvan::epc;

const char *const kEpcHelp = R"(usage: korvan-cli epc decode [HEX...]
       korvan-cli epc encode TAG-URI
       korvan-cli epc encode --scheme S (--gtin GTIN --serial SERIAL | --elements ELEMENTS)
                             --filter F --company-prefix-length L [--hostname H]

decode prints one JSON object a line for each EPC given (or each hex line on
standard input when none is): hex, scheme (null for an EPC that is not GS1),
filter, uri (pure identity), tag_uri, element_string and digital_link where
the scheme has them, and fields.
encode prints the EPC (upper-case hex, whole 16-bit words) of a tag URI such
as urn:epc:tag:sgtin-96:3.0614141.812345.6789, or of a scheme (sgtin-96,
sscc-96, ...) with a GTIN-14 and serial (SGTIN) or a GS1 element string such
as "(00)106141412345678908", a filter value and the company prefix's length.
The "+" schemes (sgtin+, sscc+, ...) take no company prefix length and any
further AIs after the identifier's; the "++" schemes (sgtin++, ...) take the
hostname of their Digital Link too. Their uri and tag_uri are null.
Exit status 2, with the reason, for what cannot be decoded or encoded.
)";

const char *const kTidHelp = R"(usage: korvan-cli tid decode [HEX...]

Prints one JSON object a line for each TID bank given (or each hex line on
standard input when none is): hex, allocation class, xtid, security and
file flags, mdid and tmn (numbers), manufacturer and model from GS1's list
(null when unknown), chip (their names, or the numbers) and the serial an
XTID declares (null without one).
Exit status 2, with the reason, for what cannot be decoded.
)";

namespace {

std::string withoutBlanks(std::string text)
{
    // remove_if moves the kept characters forward and erase cuts off the rest. The parameter is
    // unsigned char because isspace is undefined for negative values, which a plain char can hold.
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
    return text;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The hex words given, or the lines of standard input (blank ones skipped).
std::vector<std::string> hexInputs(const std::vector<std::string> &given)
{
    // Words on the command line take precedence, and standard input is then not read at all.
    if (!given.empty())
        return given;
    std::vector<std::string> lines;
    // Input is read to its end before anything is decoded. Lines are stored as typed, blanks
    // included, so that an error message can quote them; decodeEach strips the blanks.
    for (std::string line; std::getline(std::cin, line);)
        if (!withoutBlanks(line).empty())
            lines.push_back(line);
    return lines;
}

// Prints a JSON line for each input; a reason on standard error for each that
// cannot be decoded, and then status 2.
int decodeEach(const std::vector<std::string> &inputs, std::optional<std::string> (*toJson)(const std::string &),
               const char *what)
{
    // Once a bad input has set the status it stays set, while the loop goes on: of three inputs
    // with a bad second one, the first and third are still printed and the command returns
    // kExitUsage.
    int status = kExitOk;
    for (const std::string &input : inputs) {
        // Blanks are removed only for the conversion, so hex in groups such as "30 74 25" is read
        // as "307425".
        if (const auto json = toJson(withoutBlanks(input))) {
            std::cout << *json << '\n';
        } else {
            std::cerr << "korvan-cli: \"" << input << "\" is not " << what << '\n';
            status = kExitUsage;
        }
    }
    return status;
}

Encoded encodeFromOptions(const Arguments &arguments)
{
    const auto scheme = arguments.value("scheme");
    if (!scheme)
        throw UsageError("encode takes a tag URI or --scheme");
    // An unknown name is not refused here. It counts as a scheme without plus, and
    // encodeElementString gets the name as given and reports through its result.
    const Scheme *known = schemeByName(*scheme);
    const bool plus = known && known->plus;
    const auto filter = arguments.integer("filter", 0, 63, -1);
    // The fallback lies outside the range of 6 to 12 so that a missing option can be recognised:
    // -1 leads to the error below, while a plus scheme gets 0 and passes without the option.
    const auto prefixLength = arguments.integer("company-prefix-length", 6, 12, plus ? 0 : -1);
    if (filter < 0 || prefixLength < 0)
        throw UsageError("encode --scheme needs --filter and --company-prefix-length");
    std::string elements;
    // Elements win over --gtin and --serial when both are given. Otherwise the two are joined
    // under their application identifiers, 01 for the GTIN and 21 for the serial: GTIN
    // 09521234543213 and serial 42 become "(01)09521234543213(21)42".
    if (const auto given = arguments.value("elements"))
        elements = *given;
    else if (arguments.has("gtin") && arguments.has("serial"))
        elements = "(01)" + *arguments.value("gtin") + "(21)" + *arguments.value("serial");
    else
        throw UsageError("encode --scheme needs --gtin and --serial, or --elements");
    // The hostname is optional at this level and is passed as an empty string when not given.
    return encodeElementString(*scheme, elements, static_cast<int>(filter), static_cast<int>(prefixLength),
                               arguments.value("hostname").value_or(""));
}

int runEncode(const std::vector<std::string> &words)
{
    const Arguments arguments(
        words, {"scheme", "gtin", "serial", "elements", "filter", "company-prefix-length", "hostname"}, {});
    if (arguments.positional().size() > 1)
        throw UsageError("encode takes one tag URI");
    // Two sources for the same EPC are refused, since one of them would otherwise be ignored
    // without notice.
    if (!arguments.positional().empty() && arguments.has("scheme"))
        throw UsageError("give a tag URI or --scheme, not both");
    const Encoded encoded =
        arguments.positional().empty() ? encodeFromOptions(arguments) : encodeTagUri(arguments.positional()[0]);
    // A failed encoding is reported with the encoder's own reason and leaves standard output
    // empty, so a script cannot take the message for an EPC.
    if (!encoded.ok()) {
        std::cerr << "korvan-cli epc encode: " << encoded.error << '\n';
        return kExitUsage;
    }
    std::cout << encoded.hex << '\n';
    return kExitOk;
}

// The action word first ("decode"), then the rest.
std::vector<std::string> afterAction(const std::vector<std::string> &words, const char *command,
                                     const std::vector<std::string> &actions)
{
    // The test for an empty list comes first, because words[0] does not exist then. The message
    // offers "decode or encode" when more than one action is allowed.
    if (words.empty() || std::find(actions.begin(), actions.end(), words[0]) == actions.end())
        throw UsageError(std::string(command) +
                         " needs an action: " + (actions.size() > 1 ? "decode or encode" : "decode"));
    // Returns a copy without the action word and leaves words as it was; RunEpc still looks at
    // words[0] afterwards.
    return {words.begin() + 1, words.end()};
}

} // namespace

std::optional<std::string> EpcJson(const std::string &hex)
{
    const auto decoded = decodeEpcHex(hex);
    if (!decoded)
        return std::nullopt;
    const Identity &identity = *decoded;
    JsonText json;
    json.field("hex", upper(hex));
    // Hex that decodes but has no scheme is a result, not an error: the object ends after hex and
    // a null scheme. This return also protects the uses of scheme() below from a null pointer.
    if (!identity.scheme())
        return json.null("scheme").close();
    json.field("scheme", identity.scheme()->name);
    // A negative filter means that the identity has none, and the member is then left out rather
    // than set to null.
    if (identity.filter() >= 0)
        json.field("filter", identity.filter());
    // Keeps the key in the object when there is no text, so the URI members are present for any
    // EPC with a scheme.
    const auto addOrNull = [&](const char *key, const std::string &text) {
        text.empty() ? json.null(key) : json.field(key, text);
    };
    addOrNull("uri", pureIdentityUri(identity));
    addOrNull("tag_uri", tagUri(identity));
    // The digital link is added only together with an element string; without one, both members
    // are absent rather than null.
    if (const std::string elements = elementString(identity); !elements.empty())
        json.field("element_string", elements).field("digital_link", digitalLink(identity));
    JsonText fields;
    // With a filter, which already has its own member above, the loop starts at field 1; without
    // one it starts at field 0.
    for (std::size_t i = identity.filter() >= 0 ? 1 : 0; i < identity.fieldCount(); ++i)
        fields.field(identity.fieldName(i), identity.fieldText(i));
    // The collected fields are a finished JSON object, so they go in through raw; field would take
    // them as a text value.
    return json.raw("fields", fields.close()).close();
}

std::optional<std::string> TidJson(const std::string &hex)
{
    // Two steps can fail, the hex parsing and the TID decoding. Both end in nullopt, which
    // decodeEach turns into one message.
    const auto bytes = parseHex(hex);
    const auto tid = bytes ? decodeTid(*bytes) : std::nullopt;
    if (!tid)
        return std::nullopt;
    JsonText json;
    json.field("hex", upper(hex))
        .field("class", tid->allocationClass)
        .field("xtid", tid->xtid)
        .field("security", tid->security)
        .field("file", tid->file)
        .field("mdid", tid->mdid)
        .field("tmn", tid->tmn);
    // Manufacturer and model are pointers that are null when unknown. They are tested one by one,
    // as a known manufacturer does not imply a known model.
    tid->manufacturer ? json.field("manufacturer", tid->manufacturer) : json.null("manufacturer");
    tid->model ? json.field("model", tid->model) : json.null("model");
    json.field("chip", chipName(*tid));
    // An empty serial means that there is none, and it is printed as null so that a consumer need
    // not treat empty text specially.
    tid->serial.empty() ? json.null("serial") : json.field("serial", tid->serial);
    return json.close();
}

int RunEpc(const std::vector<std::string> &words)
{
    // Checks the action first, so words[0] below exists and is either "decode" or "encode".
    const std::vector<std::string> rest = afterAction(words, "epc", {"decode", "encode"});
    if (words[0] == "encode")
        return runEncode(rest);
    // No option names are declared for decoding; the positional words are the hex inputs.
    const Arguments arguments(rest, {}, {});
    return decodeEach(hexInputs(arguments.positional()), EpcJson, "an EPC in hex");
}

int RunTid(const std::vector<std::string> &words)
{
    // "decode" is the single action, so nothing is left to choose once afterAction has returned.
    const Arguments arguments(afterAction(words, "tid", {"decode"}), {}, {});
    return decodeEach(hexInputs(arguments.positional()), TidJson, "a TID bank in hex (at least 8 digits)");
}
