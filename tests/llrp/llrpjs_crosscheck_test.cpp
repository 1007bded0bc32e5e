// Cross-check with llrpjs (node_modules/llrpjs, generated from the LLRP
// standard's own definitions): it decodes every message our codec encodes,
// in the standard's order of parameters, and encodes the same bytes again;
// our codec decodes what llrpjs encodes and encodes the same bytes again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "SampleMessages.h"
#include "llrp/Codec.h"
#include "support/ChildProcess.h"
#include "support/ScratchDir.h"

using namespace korvan::llrp;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One line of the script's output after the sample name. The word ends at the next white space,
// and the rest keeps the space that separated them.
struct Verdict {
    std::string word; // same, differs or error
    std::string rest; // llrpjs's data as JSON, or its error
};

// Runs the script on the samples; one verdict per sample name.
std::map<std::string, Verdict> runCrossCheck(const ScratchDir &dir, std::string &output)
{
    // Each sample becomes <name>.bin in the scratch folder, and the script gets that folder as its
    // argument. A sample name must hold no white space, as the verdicts are read back word by
    // word.
    for (const auto &sample : korvan::llrp::testing::sampleMessages()) {
        const Bytes bytes = encodeMessage(sample.message);
        // The temporary stream closes at the end of the statement, so every file is complete on
        // disk before node starts.
        std::ofstream(dir.file(sample.name + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ChildProcess node(
        {"node", std::string(KORVAN_SOURCE_DIR) + "/tests/llrp/llrpjs_crosscheck.js", dir.path().string()});
    const int exitCode = node.wait(120000);
    output = node.output();
    std::map<std::string, Verdict> verdicts;
    // A failed run gives an empty map, never a partial one; SetUp turns that into a failure that
    // shows the output.
    if (exitCode != 0)
        return verdicts;
    std::istringstream lines(output);
    // Each output line needs a name and a word: after a lone name, >> would skip the line break
    // and take the word from the next line.
    for (std::string name, word; lines >> name >> word;) {
        std::string rest;
        std::getline(lines, rest);
        verdicts[name] = {word, rest};
    }
    return verdicts;
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes readFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Why node and llrpjs cannot run here; empty when they can.
std::string whyNoLlrpjs()
{
    if (findInPath("node").empty())
        return "node is not in PATH";
    if (!std::filesystem::exists(std::string(KORVAN_SOURCE_DIR) + "/node_modules/llrpjs"))
        return "llrpjs is not installed (scripts/test installs it from package-lock.json)";
    return {};
}

// gtest makes a new fixture object for each test, so each test has its own scratch folder and runs
// the script again.
class LlrpjsCrossCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies need not ask for
        // node again.
        if (const std::string why = whyNoLlrpjs(); !why.empty())
            GTEST_SKIP() << why;
        verdicts_ = runCrossCheck(dir_, output_);
        ASSERT_FALSE(verdicts_.empty()) << output_;
    }

    ScratchDir dir_;
    std::string output_;
    std::map<std::string, Verdict> verdicts_;
};

// An "error" verdict fails for every sample; "differs" is accepted only for the two samples named
// in oddBitArrays.
TEST_F(LlrpjsCrossCheck, LlrpjsDecodesOurMessagesAndEncodesTheSameBytes)
{
    // llrpjs's data writes a bit array as hex digits, so it encodes our 12-bit
    // TagMask/TagData and EPCData again as 16 bits: these two may differ.
    const std::set<std::string> oddBitArrays{"add_accessspec", "ro_access_report"};
    for (const auto &sample : korvan::llrp::testing::sampleMessages()) {
        SCOPED_TRACE(sample.name);
        // Asked before the operator[] below, which would insert an empty Verdict for a missing
        // name.
        ASSERT_TRUE(verdicts_.count(sample.name)) << output_;
        const Verdict &verdict = verdicts_[sample.name];
        EXPECT_NE(verdict.word, "error") << verdict.rest;
        if (!oddBitArrays.count(sample.name))
            EXPECT_EQ(verdict.word, "same") << verdict.rest;
    }
    // Equal bytes do not show that a value landed in the right field, so three fragments of the
    // JSON are compared as well. The -58 shows that PeakRSSI is read as a signed number.
    const std::string &report = verdicts_["ro_access_report"].rest;
    EXPECT_NE(report.find(R"("EPC_96":{"EPC":"300833B2DDD9014000000001"})"), std::string::npos) << report;
    EXPECT_NE(report.find(R"("EPCData":{"EPC":"E2801160600002089ABCDEF001020304"})"), std::string::npos) << report;
    EXPECT_NE(report.find(R"("PeakRSSI":{"PeakRSSI":-58},"ChannelIndex":{"ChannelIndex":5})"), std::string::npos)
        << report;
}

// Reads the files that the script, run by SetUp, leaves in the subfolder llrpjs.
TEST_F(LlrpjsCrossCheck, WeDecodeLlrpjsMessagesAndEncodeTheSameBytes)
{
    // Keyed by file name without extension, so that the values can be checked by message after the
    // loop.
    std::map<std::string, Element> decoded;
    for (const auto &entry : std::filesystem::directory_iterator(dir_.path() / "llrpjs")) {
        SCOPED_TRACE(entry.path().string());
        const Bytes bytes = readFile(entry.path());
        Decoded result = decodeMessage(bytes);
        ASSERT_TRUE(result.ok()) << describe(result.error.code) << " at " << result.error.offset;
        EXPECT_EQ(encodeMessage(result.message), bytes);
        // Moved only after the comparison above, which still needs the message.
        decoded[entry.path().stem().string()] = std::move(result.message);
    }
    // Without this an empty folder would pass, since the loop would check nothing.
    ASSERT_EQ(decoded.size(), 4u);

    // Points into the map's element. Later uses of decoded[...] may add entries, but std::map
    // never moves the ones it has.
    const Element *event = decoded["reader_event_notification"].child("ReaderEventNotificationData");
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(
        event->child("ConnectionAttemptEvent")->is("Status", "Failed_A_Client_Initiated_Connection_Already_Exists"));

    const auto tags = decoded["ro_access_report"].children("TagReportData");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0]->child("PeakRSSI")->field<std::int8_t>("PeakRSSI"), -61);
    EXPECT_EQ(tags[0]->child("ChannelIndex")->field<std::uint16_t>("ChannelIndex"), 9);
    EXPECT_EQ(tags[0]->child("TagSeenCount")->field<std::uint16_t>("TagCount"), 4);
    EXPECT_EQ(tags[1]->child("EPCData")->bitCount("EPC"), 128);
    EXPECT_EQ(tags[1]->child("AntennaID")->field<std::uint16_t>("AntennaID"), 4);
    const Element *read = tags[1]->child("C1G2ReadOpSpecResult");
    ASSERT_NE(read, nullptr);
    // ReadData is copied into a vector so that its length and both words are compared at once.
    EXPECT_EQ(std::vector<std::uint32_t>(read->items("ReadData").begin(), read->items("ReadData").end()),
              (std::vector<std::uint32_t>{0xBEEF, 0x0001}));

    const Element *spec = decoded["add_rospec"].child("ROSpec");
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->field<std::uint32_t>("ROSpecID"), 9u);
    EXPECT_EQ(spec->child("AISpec")->items("AntennaIDs").size(), 4u);

    EXPECT_EQ(decoded["error_message"].child("LLRPStatus")->text("ErrorDescription"), "not here");
}

} // namespace

namespace {

// Text mode on both sides: on Windows, CRLF and LF line ends then compare equal.
std::string readText(const std::filesystem::path &path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Generates both files into a scratch folder, so the source tree stays untouched, and compares
// them in full with the committed ones. A change to the generator or to llrpjs that alters the
// output fails here until the files are generated again.
TEST(LlrpDefinitionTable, CommittedTableIsWhatTheGeneratorMakesFromLlrpjs)
{
    if (const std::string why = whyNoLlrpjs(); !why.empty())
        GTEST_SKIP() << why;
    const std::filesystem::path source(KORVAN_SOURCE_DIR);
    ScratchDir dir;
    ChildProcess node({"node", (source / "llrp/generate_definitions.js").string(), dir.path().string()});
    // Fatal, because readText would return a file that was never written as empty text, and the
    // comparison would then hide the real cause.
    ASSERT_EQ(node.wait(120000), 0) << node.output();
    for (const char *file : {"Definitions.generated.cpp", "Types.generated.h"})
        EXPECT_EQ(readText(dir.path() / file), readText(source / "llrp" / file))
            << file << ": run llrp/generate_definitions.js";
}

} // namespace
