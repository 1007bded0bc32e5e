// Cross-check with epc-tds (node_modules/epc-tds), an independent EPC
// codec: for thousands of random values of every scheme it knows, our
// encoding of the tag URI is its encoding bit for bit, and our decoding of
// its hex gives its tag URI, pure-identity URI, filter, fields and GS1 key.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "epc/Decode.h"
#include "epc/Encode.h"
#include "support/ChildProcess.h"

using namespace korvan::epc;

namespace {

constexpr const char *kValuesPerScheme = "2000";
constexpr const char *kNone = "~"; // the script's word for a field the scheme has not

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> parts;
    std::istringstream stream(line);
    for (std::string part; std::getline(stream, part, '\t');)
        parts.push_back(part);
    return parts;
}

// epc-tds gives numbers without their leading zeros.
std::string withoutLeadingZeros(std::string_view text)
{
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string_view::npos ? (text.empty() ? "" : "0") : std::string(text.substr(first));
}

// The first element's value: "(01)80614141123458(21)6789" gives "80614141123458".
std::string firstElementValue(const Identity &identity)
{
    const std::string elements = elementString(identity);
    const std::size_t start = elements.find(')') + 1;
    std::size_t end = std::string::npos;
    for (const FormatOp &op : identity.option()->elementString)
        if (op.kind == FormatOp::Kind::AiStart && elements.compare(1, std::strlen(op.text), op.text) != 0)
            end = elements.find("(" + std::string(op.text) + ")", start);
    return elements.substr(start, end - start);
}

std::string whyNoEpcTds()
{
    if (findInPath("node").empty())
        return "node is not in PATH";
    if (!std::filesystem::exists(std::string(KORVAN_SOURCE_DIR) + "/node_modules/epc-tds"))
        return "epc-tds is not installed (scripts/test installs it from package-lock.json)";
    return {};
}

// Compares one line of the script's output; empty when all agree.
std::string compare(const std::vector<std::string> &line)
{
    enum { kScheme, kUri, kHex, kTagUri, kPureUri, kFilter, kPrefix, kReference, kSerial, kKey, kColumns };
    if (line.size() != kColumns)
        return "epc-tds: " + (line.size() > 3 ? line[3] : std::string("short line"));
    const Encoded encoded = encodeTagUri(line[kUri]);
    std::string ours = encoded.hex;
    std::string theirs = line[kHex];
    ours.resize(std::max(ours.size(), theirs.size()), '0');
    theirs.resize(ours.size(), '0');
    if (ours != theirs)
        return "encoded " + encoded.hex + encoded.error + ", epc-tds " + line[kHex];
    const Identity identity = decodeEpc(*parseHex(line[kHex]));
    if (!identity.scheme() || line[kScheme] != identity.scheme()->name)
        return "not decoded as " + line[kScheme];
    const std::size_t last = identity.fieldCount() - 1;
    const bool hasFilter = identity.filter() >= 0;
    const std::pair<std::string, std::string> pairs[] = {
        {tagUri(identity), line[kTagUri]},
        {pureIdentityUri(identity), line[kPureUri]},
        {hasFilter ? std::to_string(identity.filter()) : kNone, line[kFilter]},
        {withoutLeadingZeros(identity.fieldText(hasFilter ? 1 : 0)), line[kPrefix]},
        {withoutLeadingZeros(identity.fieldText(last)),
         withoutLeadingZeros(line[kSerial] == kNone ? line[kReference] : line[kSerial])},
    };
    for (const auto &[mine, peer] : pairs)
        if (mine != peer && peer != kNone)
            return "decoded " + mine + ", epc-tds " + peer;
    if (line[kTagUri] != line[kUri])
        return "epc-tds decoded its own encoding to " + line[kTagUri];
    // epc-tds gives a GRAI without (8003)'s leading pad digit.
    if (line[kKey] != kNone && !elementString(identity).empty() &&
        withoutLeadingZeros(firstElementValue(identity)) != withoutLeadingZeros(line[kKey]))
        return "GS1 key " + elementString(identity) + ", epc-tds " + line[kKey];
    return {};
}

TEST(EpcTdsCrossCheck, EncodeAndDecodeAgree)
{
    if (const std::string why = whyNoEpcTds(); !why.empty())
        GTEST_SKIP() << why;
    ChildProcess node({"node", std::string(KORVAN_SOURCE_DIR) + "/tests/epc/epctds_crosscheck.js", kValuesPerScheme});
    ASSERT_EQ(node.wait(120000), 0) << node.output();
    std::istringstream lines(node.output());
    std::map<std::string, int> checked;
    int failures = 0;
    for (std::string line; std::getline(lines, line) && failures < 20;) {
        const std::vector<std::string> parts = split(line);
        const std::string verdict = compare(parts);
        ++checked[parts.empty() ? "" : parts[0]];
        if (!verdict.empty()) {
            ++failures;
            ADD_FAILURE() << line << "\n  " << verdict;
        }
    }
    EXPECT_EQ(checked.size(), 15u) << "schemes epc-tds knows";
    for (const auto &[scheme, count] : checked)
        EXPECT_EQ(count, 2000) << scheme;
}

} // namespace
