// The LLRP side of the virtual reader without sockets: requests in, messages
// out, on a clock the test moves. Triggers, report timing, state machine
// refusals, access rules and the session's fault handling.
#include <gtest/gtest.h>

#include <optional>

#include "llrp/Codec.h"
#include "sim/LlrpHandler.h"
#include "sim/LlrpSession.h"

using namespace sim;
using korvan::llrp::Element;
using Clock = LlrpReader::Clock;
using std::chrono::milliseconds;

namespace {

// Drives the LLRP side of the virtual reader with requests built from Elements and checks the
// answers, reports and their times. LlrpExchange holds the reader, its LLRP state, the handler and
// a clock: send() hands over a request at the current time, and runUntil() jumps from one due
// moment to the next and collects what the reader sends. An ROSpec has to be added and then
// enabled before it can run. LlrpAccessTest runs AccessSpecs inside such an inventory, and
// LlrpSessionTest works one layer up, on bytes and a session of its own.
TagSpec tagSpec(uint16_t last, uint32_t access = 0, uint32_t kill = 0)
{
    TagSpec spec;
    spec.epc = {0xE200, 0x3412, 0x0000, 0x0000, 0x0000, last};
    spec.tid = {0xE280, 0x1105, 0x0000, last};
    spec.user = {0x1111, 0x2222};
    spec.accessPassword = access;
    spec.killPassword = kill;
    spec.pathLossDb = 10;
    return spec;
}

// The seen counts and report sizes expected below depend on this: reads repeated by chance would
// raise them.
Options quietOptions()
{
    Options options;
    options.repeatChance = 0; // every tag exactly once per round
    return options;
}

// The duration is filled in for any type and stays 0 where the type has no use for it. A
// Tag_Observation stop also needs the parameter that tagObservation() adds.
Element aiStop(std::string_view type, uint32_t durationMs = 0)
{
    Element stop = Element::parameter("AISpecStopTrigger");
    stop.setEnum("AISpecStopTriggerType", type).set("DurationTrigger", durationMs);
    return stop;
}

// The one count lands in the field its trigger reads: a number of tags, a number of rounds, or T,
// the milliseconds without a new tag. A timeout of 0 means none, which is why three attempts can
// run on to 40 ms.
Element tagObservation(std::string_view trigger, uint16_t count, uint32_t timeoutMs = 0)
{
    Element observation = Element::parameter("TagObservationTrigger");
    observation.setEnum("TriggerType", trigger).set("Timeout", timeoutMs);
    observation.set(trigger == "Upon_Seeing_N_Tags_Or_Timeout"                  ? "NumberOfTags"
                    : trigger == "N_Attempts_To_See_All_Tags_In_FOV_Or_Timeout" ? "NumberOfAttempts"
                                                                                : "T",
                    count);
    Element stop = aiStop("Tag_Observation");
    stop.add(std::move(observation));
    return stop;
}

// The defaults give a spec that starts when enabled, has no stop of its own and reports at its
// end. Designated initializers must name the fields in the order declared here, so moving a field
// can break the callers.
struct RoSpecShape {
    std::string_view start = "Immediate";
    uint32_t offsetMs = 0, periodMs = 0;
    uint32_t durationMs = 0; // 0: Null stop
    // The member hides the function of the same name inside the struct, so the call needs the
    // leading ::.
    Element aiStop = ::aiStop("Null");
    std::string_view reportTrigger = "Upon_N_Tags_Or_End_Of_ROSpec";
    // With 0 nothing is reported before the end of the ROSpec; with 2, a report leaves whenever
    // two tags have gathered.
    uint16_t everyNTags = 0;
    std::optional<Element> inventoryCommand; // a C1G2InventoryCommand for every antenna
};

// The parameters go in the order the standard lays down: boundary, AISpec, report. The test on
// malformed messages turns that order round and expects a refusal.
Element addRoSpec(uint32_t id, RoSpecShape shape)
{
    Element start = Element::parameter("ROSpecStartTrigger");
    start.setEnum("ROSpecStartTriggerType", shape.start);
    if (shape.start == "Periodic")
        start.add(
            Element::parameter("PeriodicTriggerValue").set("Offset", shape.offsetMs).set("Period", shape.periodMs));
    Element stop = Element::parameter("ROSpecStopTrigger");
    // A duration other than 0 is what selects the Duration trigger, so a stop after 0 ms cannot be
    // asked for here.
    stop.setEnum("ROSpecStopTriggerType", shape.durationMs ? "Duration" : "Null")
        .set("DurationTriggerValue", shape.durationMs);
    Element boundary = Element::parameter("ROBoundarySpec");
    boundary.add(std::move(start));
    boundary.add(std::move(stop));
    Element ai = Element::parameter("AISpec");
    // Antenna ID 0 stands for all antennas in LLRP.
    const uint32_t allAntennas[] = {0};
    ai.setItems("AntennaIDs", allAntennas);
    ai.add(std::move(shape.aiStop));
    Element inventory = Element::parameter("InventoryParameterSpec");
    inventory.set("InventoryParameterSpecID", 5).setEnum("ProtocolID", "EPCGlobalClass1Gen2");
    // The command cannot stand in the inventory parameter directly; it travels inside an
    // AntennaConfiguration.
    if (shape.inventoryCommand)
        inventory.add(Element::parameter("AntennaConfiguration")).add(std::move(*shape.inventoryCommand));
    ai.add(std::move(inventory));
    Element selector = Element::parameter("TagReportContentSelector");
    // seenCounts() follows the TagSeenCount of each tag without a null check, so
    // EnableTagSeenCount has to stay on.
    selector.set("EnableAntennaID", 1).set("EnableTagSeenCount", 1).set("EnablePeakRSSI", 1);
    Element report = Element::parameter("ROReportSpec");
    report.setEnum("ROReportTrigger", shape.reportTrigger).set("N", shape.everyNTags);
    report.add(std::move(selector));
    Element spec = Element::parameter("ROSpec");
    // LLRP has specs added in the Disabled state; enabling is a request of its own, which is where
    // an Immediate start takes effect.
    spec.set("ROSpecID", id).setEnum("CurrentState", "Disabled");
    spec.add(std::move(boundary));
    spec.add(std::move(ai));
    spec.add(std::move(report));
    Element message = Element::message("ADD_ROSPEC", 1);
    message.add(std::move(spec));
    return message;
}

// For requests whose body is a single spec ID. In DELETE_ROSPEC the ID 0 means all of them.
Element withId(std::string_view name, std::string_view field, uint32_t id)
{
    Element message = Element::message(name, 1);
    message.set(field, id);
    return message;
}

// An AccessSpec on the tag whose EPC ends with `last` (or on every other tag), running
// the given OpSpecs that many times (0: on every singulation).
Element addAccessSpec(uint32_t id, uint16_t last, std::vector<Element> ops, bool match = true, uint16_t count = 1)
{
    Element target = Element::parameter("C1G2TargetTag");
    const uint8_t mask[] = {0xFF, 0xFF}, data[] = {static_cast<uint8_t>(last >> 8), static_cast<uint8_t>(last)};
    // The pointer counts bits in the EPC bank: 32 for StoredCRC and PC, then five EPC words of 16,
    // giving 112, where the sixth word starts. tagSpec() puts `last` there, and the mask of ones
    // compares all 16 bits.
    target.set("MB", 1)
        .set("Match", match)
        .set("Pointer", 32 + 5 * 16)
        .setBits("TagMask", mask, 16)
        .setBits("TagData", data, 16);
    Element tagSpec = Element::parameter("C1G2TagSpec");
    tagSpec.add(std::move(target));
    Element command = Element::parameter("AccessCommand");
    command.add(std::move(tagSpec));
    for (Element &op : ops)
        command.append(std::move(op));
    Element spec = Element::parameter("AccessSpec");
    spec.set("AccessSpecID", id).setEnum("ProtocolID", "EPCGlobalClass1Gen2");
    // With a count the reader deletes the spec once it has run that often; with Null it stays.
    spec.add(Element::parameter("AccessSpecStopTrigger")
                 .setEnum("AccessSpecStopTrigger", count ? "Operation_Count" : "Null")
                 .set("OperationCountValue", count));
    spec.add(std::move(command));
    Element message = Element::message("ADD_ACCESSSPEC", 1);
    message.add(std::move(spec));
    return message;
}

// Pointer and count are in words, and a count of 0 reads from the pointer to the end of the bank.
// Banks are numbered 0 reserved, 1 EPC, 2 TID, 3 user.
Element readOp(uint16_t opId, uint32_t password, uint8_t bank, uint16_t pointer, uint16_t count)
{
    Element op = Element::parameter("C1G2Read");
    op.set("OpSpecID", opId)
        .set("AccessPassword", password)
        .set("MB", bank)
        .set("WordPointer", pointer)
        .set("WordCount", count);
    return op;
}

// All pairs of privilege and data field go into one lock command, which the tag takes as a whole.
Element lockOp(uint16_t opId, uint32_t password, std::vector<std::pair<std::string_view, std::string_view>> payloads)
{
    Element op = Element::parameter("C1G2Lock");
    op.set("OpSpecID", opId).set("AccessPassword", password);
    for (auto [privilege, field] : payloads)
        op.add(Element::parameter("C1G2LockPayload").setEnum("Privilege", privilege).setEnum("DataField", field));
    return op;
}

// A message without a status gives a text with its name instead of a null access, so a failed
// comparison tells what came in place of the response.
std::string statusCode(const Element &message)
{
    const Element *status = message.child("LLRPStatus");
    return status ? std::string(status->enumName("StatusCode")) : "no status in " + std::string(message.name());
}

// A reader, its LLRP side and handler, on a clock that moves only when told.
class LlrpExchange : public ::testing::Test {
protected:
    // Tag 3 alone has an access password, which the test on non-matching targets relies on. In the
    // field the tags are numbered from 0, so the one ending in 1 is tag(0).
    explicit LlrpExchange(std::vector<TagSpec> tags = {tagSpec(1), tagSpec(2), tagSpec(3, 0xA0A0A0A0), tagSpec(4),
                                                       tagSpec(5)},
                          std::set<std::string> failing = {})
        : reader_(options_, Field(tags, 1)), llrp_(reader_), handler_(llrp_, std::move(failing))
    {
    }

    // Requests are encoded and answers decoded again, so both pass through the codec as on a real
    // connection. The clock does not move.
    std::vector<Element> send(const Element &request)
    {
        std::vector<Element> answers;
        for (const Element &message : handler_.handle(korvan::llrp::encodeMessage(request), now_).messages)
            answers.push_back(roundTrip(message));
        return answers;
    }
    // The status of the response to a request that has one.
    std::string ask(const Element &request)
    {
        // Only the first answer is looked at. Anything else the request brings back is dropped, so
        // tests that want reports from it call send().
        std::vector<Element> answers = send(request);
        return answers.empty() ? "no answer" : statusCode(answers.front());
    }
    // Lets time pass until `ms` after the start, collecting what the reader sends meanwhile;
    // with untilSent, only until it sends something (the clock stays at that moment).
    std::vector<Element> runUntil(int ms, bool untilSent = false)
    {
        // Counted from the clock's zero, not from the current moment; a caller that has already
        // let time pass adds nowMs().
        const Clock::time_point end = Clock::time_point{} + milliseconds(ms);
        std::vector<Element> sent;
        // nextDue() is asked again after every step, because advance() changes what is due next.
        // The loop ends when nothing is due or the next moment lies past the end.
        for (auto due = llrp_.nextDue(); due && *due <= end; due = llrp_.nextDue()) {
            // A moment that is already overdue is handled at the current time; the clock must not
            // go back.
            now_ = std::max(now_, *due);
            LlrpReader::Messages out;
            llrp_.advance(now_, out);
            for (const Element &message : out)
                sent.push_back(roundTrip(message));
            if (untilSent && !sent.empty())
                return sent;
        }
        // Reached without an early return, so the clock ends at the limit even if the last due
        // moment came sooner.
        now_ = std::max(now_, end);
        return sent;
    }
    int nowMs() const
    {
        return static_cast<int>(std::chrono::duration_cast<milliseconds>(now_.time_since_epoch()).count());
    }

    // What a client decodes: every message the reader builds must encode and decode again.
    static Element roundTrip(const Element &message)
    {
        const std::vector<uint8_t> bytes = korvan::llrp::encodeMessage(message);
        korvan::llrp::Decoded decoded = korvan::llrp::decodeMessage(bytes);
        // Has to be EXPECT: gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(decoded.ok()) << message.name();
        return decoded.message;
    }

    // Members are built in the order declared, and here reader_ needs options_, llrp_ needs
    // reader_ and handler_ needs llrp_. Reordering them would hand over objects that are not built
    // yet.
    Options options_ = quietOptions();
    Reader reader_;
    LlrpReader llrp_;
    LlrpHandler handler_;
    // Starts at zero, so nowMs() is simply the milliseconds since the test began.
    Clock::time_point now_{};
};

std::vector<uint16_t> seenCounts(const Element &report)
{
    std::vector<uint16_t> counts;
    for (const Element *data : report.children("TagReportData"))
        counts.push_back(data->child("TagSeenCount")->field<uint16_t>("TagCount"));
    return counts;
}

} // namespace

struct StopCase {
    const char *name;
    RoSpecShape shape;
    int endsAtMs;       // when the end-of-ROSpec report comes
    uint16_t seenCount; // rounds that saw each tag (one round per 20 ms, the first at once)
};

// TEST_P needs the fixture and its parameter in one class, hence the two bases.
class AiSpecStops : public LlrpExchange, public ::testing::WithParamInterface<StopCase> {};

TEST_P(AiSpecStops, EndTheInventoryWhenTheirConditionHolds)
{
    const StopCase &c = GetParam();
    ASSERT_EQ(ask(addRoSpec(1, c.shape)), "M_Success");
    ASSERT_EQ(ask(withId("ENABLE_ROSPEC", "ROSpecID", 1)), "M_Success");
    // Stops at the first message with the clock still there, which makes nowMs() the time of the
    // report. The 1000 ms bound an inventory that fails to stop.
    const std::vector<Element> sent = runUntil(1000, true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name(), "RO_ACCESS_REPORT");
    EXPECT_EQ(nowMs(), c.endsAtMs);
    // Five tags in the field, and each must have been seen in the same number of rounds.
    EXPECT_EQ(seenCounts(sent[0]), std::vector<uint16_t>(5, c.seenCount));
}

// Rounds start at 0, 20, 40 ms and so on. A duration of 100 holds those from 0 to 80, five, as the
// stop comes before the round due at 100; 70 holds four. Three tags are reached in the first
// round, yet the report has all five. The third attempt ends the spec at 40. With no new tag after
// the first round, 50 ms of quiet run out after three rounds. The names become part of the test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Triggers, AiSpecStops,
    ::testing::Values(
        StopCase{"Duration", {.aiStop = aiStop("Duration", 100)}, 100, 5},
        StopCase{"RoSpecDuration", {.durationMs = 70}, 70, 4},
        StopCase{"NTags", {.aiStop = tagObservation("Upon_Seeing_N_Tags_Or_Timeout", 3)}, 0, 1},
        StopCase{"NTagsTimeout", {.aiStop = tagObservation("Upon_Seeing_N_Tags_Or_Timeout", 100, 50)}, 50, 3},
        StopCase{"NAttempts", {.aiStop = tagObservation("N_Attempts_To_See_All_Tags_In_FOV_Or_Timeout", 3)}, 40, 3},
        StopCase{
            "NoNewTags", {.aiStop = tagObservation("Upon_Seeing_No_More_New_Tags_For_Tms_Or_Timeout", 50)}, 50, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LlrpExchange, ReportsEveryNTagsThenTheRestAtTheEnd)
{
    // One attempt is one round of five tags. Reports leave after the second and the fourth tag,
    // and the fifth goes out with the end of the ROSpec.
    ASSERT_EQ(ask(addRoSpec(
                  1, {.aiStop = tagObservation("N_Attempts_To_See_All_Tags_In_FOV_Or_Timeout", 1), .everyNTags = 2})),
              "M_Success");
    // Reports could come along with the answer or later, so both are collected in order before the
    // sizes are compared.
    std::vector<Element> sent = send(withId("ENABLE_ROSPEC", "ROSpecID", 1));
    sent.erase(sent.begin()); // the response
    const std::vector<Element> later = runUntil(100);
    sent.insert(sent.end(), later.begin(), later.end());
    std::vector<size_t> sizes;
    for (const Element &report : sent)
        sizes.push_back(report.children("TagReportData").size());
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1}));
}

// Each report leaves before the rest of the round is read, as a reader streams them while it singulates.
TEST_F(LlrpExchange, ARoundHandsOverEachReportBeforeReadingOn)
{
    ASSERT_EQ(ask(addRoSpec(
                  1, {.aiStop = tagObservation("N_Attempts_To_See_All_Tags_In_FOV_Or_Timeout", 1), .everyNTags = 2})),
              "M_Success");
    ASSERT_EQ(ask(withId("ENABLE_ROSPEC", "ROSpecID", 1)), "M_Success");
    std::vector<size_t> sizes;
    for (int step = 0; step < 3; ++step) {
        // The clock stands still through all three steps. A due moment equal to now_ says that the
        // round is unfinished, which gives the caller the chance to send a report between two
        // steps.
        ASSERT_EQ(llrp_.nextDue(), now_) << "the round goes on at once";
        LlrpReader::Messages out;
        llrp_.advance(now_, out);
        // One call must not hand over two reports; if it did, they would leave together instead of
        // one by one.
        ASSERT_EQ(out.size(), 1u);
        sizes.push_back(roundTrip(out[0]).children("TagReportData").size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1}));
}

TEST_F(LlrpExchange, PeriodicStartRunsTheRoSpecAgainEveryPeriod)
{
    // Starts fall at 10, 110 and 210 ms, and 30 ms later each run reports: 40, 140, 240. The
    // period counts from start to start, not from the end of a run.
    ASSERT_EQ(ask(addRoSpec(1, {.start = "Periodic", .offsetMs = 10, .periodMs = 100, .durationMs = 30})), "M_Success");
    ASSERT_EQ(ask(withId("ENABLE_ROSPEC", "ROSpecID", 1)), "M_Success");
    std::vector<int> reportTimes;
    // The next report would be due at 340 ms, past the limit, so runUntil() comes back empty and
    // the loop ends.
    while (!runUntil(250, true).empty())
        reportTimes.push_back(nowMs());
    EXPECT_EQ(reportTimes, (std::vector<int>{40, 140, 240}));
}

namespace {

// Bit 32 of the EPC bank is the first bit of the EPC, where all tags from tagSpec() hold 0xE2. In
// this file the filters are checked when the spec is added; no inventory runs with them.
Element selectFilter(uint8_t bank, std::string_view target)
{
    const uint8_t mask[] = {0xE2};
    Element filter = Element::parameter("C1G2Filter");
    filter.setEnum("T", "Do_Not_Truncate");
    filter.add(
        Element::parameter("C1G2TagInventoryMask").set("MB", bank).set("Pointer", 32).setBits("TagMask", mask, 8));
    // Action 0 sets the target flag on matching tags and clears it on the others.
    filter.add(Element::parameter("C1G2TagInventoryStateAwareFilterAction").setEnum("Target", target).set("Action", 0));
    return filter;
}

// Tari is in nanoseconds, so 12500 is 12.5 us, and 0 leaves it to the mode. The singulation asks
// for tags in state A with SL set, the flag that the filters act on.
Element inventoryCommand(uint16_t mode, uint16_t tari, std::vector<Element> filters)
{
    Element command = Element::parameter("C1G2InventoryCommand");
    // The filter and singulation actions below are the state-aware kind, so the command has to say
    // that it is state-aware.
    command.set("TagInventoryStateAware", 1);
    for (Element &filter : filters)
        command.add(std::move(filter));
    command.add(Element::parameter("C1G2RFControl").set("ModeIndex", mode).set("Tari", tari));
    Element singulation = Element::parameter("C1G2SingulationControl");
    singulation.set("Session", 1).set("TagPopulation", 4);
    singulation.add(
        Element::parameter("C1G2TagInventoryStateAwareSingulationAction").setEnum("I", "State_A").setEnum("S", "SL"));
    command.add(std::move(singulation));
    return command;
}

} // namespace

TEST_F(LlrpExchange, InventoryCommandsTakeTheReadersModesAndUpToTwoSelectsOnSl)
{
    struct Case {
        const char *what;
        Element command;
        const char *status;
    };
    // Each refused command has one thing wrong. The three Selects, for instance, name banks that
    // are allowed, so it is their number that is refused.
    const Case cases[] = {
        {"mode 1 at Tari 12.5 us, one Select", inventoryCommand(1, 12500, {selectFilter(1, "SL")}), "M_Success"},
        {"mode 0 at its own Tari", inventoryCommand(0, 0, {}), "M_Success"},
        {"no mode 4", inventoryCommand(4, 0, {}), "M_ParameterError"},
        {"Tari between the steps of mode 1", inventoryCommand(1, 15000, {}), "M_ParameterError"},
        {"three Selects", inventoryCommand(0, 0, {selectFilter(1, "SL"), selectFilter(2, "SL"), selectFilter(3, "SL")}),
         "M_ParameterError"},
        {"a Select on the reserved bank", inventoryCommand(0, 0, {selectFilter(0, "SL")}), "M_ParameterError"},
        {"a Select on an inventoried flag",
         inventoryCommand(0, 0, {selectFilter(1, "Inventoried_State_For_Session_S1")}), "M_ParameterError"},
    };
    // A new ID for each case, from 11 on, since the accepted specs stay in the reader and an ID in
    // use would be refused with another status.
    uint32_t id = 10;
    for (const Case &c : cases)
        EXPECT_EQ(ask(addRoSpec(++id, {.inventoryCommand = c.command})), c.status) << c.what;
}

TEST_F(LlrpExchange, RefusesRequestsTheStateDoesNotAllow)
{
    // With a Null start an enabled spec waits for START_ROSPEC. The default Immediate would run at
    // once and spoil the cases for a spec that is not running.
    ASSERT_EQ(ask(addRoSpec(1, {.start = "Null"})), "M_Success");
    ASSERT_EQ(ask(addRoSpec(2, {.start = "Null"})), "M_Success");
    EXPECT_EQ(ask(addRoSpec(1, {})), "A_Invalid") << "an ID in use";
    EXPECT_EQ(ask(withId("START_ROSPEC", "ROSpecID", 1)), "A_Invalid") << "not enabled";
    EXPECT_EQ(ask(withId("ENABLE_ROSPEC", "ROSpecID", 9)), "A_Invalid") << "unknown";
    EXPECT_EQ(ask(withId("DELETE_ROSPEC", "ROSpecID", 9)), "A_Invalid") << "unknown";
    ASSERT_EQ(ask(withId("ENABLE_ROSPEC", "ROSpecID", 1)), "M_Success");
    ASSERT_EQ(ask(withId("ENABLE_ROSPEC", "ROSpecID", 2)), "M_Success");
    EXPECT_EQ(ask(withId("STOP_ROSPEC", "ROSpecID", 1)), "A_Invalid") << "not running";
    ASSERT_EQ(ask(withId("START_ROSPEC", "ROSpecID", 1)), "M_Success");
    // Spec 2 is enabled and could start by itself; it is refused because one ROSpec runs at a
    // time.
    EXPECT_EQ(ask(withId("START_ROSPEC", "ROSpecID", 2)), "A_Invalid") << "another one runs";
    EXPECT_EQ(ask(withId("STOP_ROSPEC", "ROSpecID", 1)), "M_Success");
    // ID 0 deletes all specs, so the request below fails for an ID that was valid a moment before.
    EXPECT_EQ(ask(withId("DELETE_ROSPEC", "ROSpecID", 0)), "M_Success");
    EXPECT_EQ(ask(withId("START_ROSPEC", "ROSpecID", 1)), "A_Invalid") << "deleted with all others";
}

TEST_F(LlrpExchange, MalformedAndUnservedMessagesGetTheStandardAnswers)
{
    // ADD_ROSPEC without its ROSpec; an ROSpec whose ROReportSpec comes before its ROBoundarySpec.
    EXPECT_EQ(ask(Element::message("ADD_ROSPEC", 1)), "M_MissingParameter");
    Element misordered = addRoSpec(1, {});
    Element spec = misordered.children()[0];
    Element reordered = Element::parameter("ROSpec");
    reordered.set("ROSpecID", 1);
    // Copies the children backwards: report, AISpec, boundary. They come unchanged from a spec of
    // the kind other tests add with success, so what is wrong is their order.
    for (auto it = spec.children().rbegin(); it != spec.children().rend(); ++it)
        reordered.append(*it);
    Element message = Element::message("ADD_ROSPEC", 1);
    message.append(std::move(reordered));
    EXPECT_EQ(ask(message), "M_ParameterError");

    // An ROSpec claiming more bytes than its message holds.
    const uint8_t broken[] = {0x04, 20, 0, 0, 0, 18, 0, 0, 0, 7, 0x00, 0xB1, 0x00, 0x40, 0, 0, 0, 1};
    // Goes to the handler directly, since send() takes an Element and not bytes. The parameter
    // claims 0x40 = 64 bytes while 8 of the message's 18 are left. The header is sound, so the
    // answer can still be the matching response with message ID 7, not a general error.
    LlrpHandler::Answer answer = handler_.handle(broken, now_);
    ASSERT_EQ(answer.messages.size(), 1u);
    EXPECT_EQ(answer.messages[0].name(), "ADD_ROSPEC_RESPONSE");
    EXPECT_EQ(answer.messages[0].messageId(), 7u);
    EXPECT_EQ(statusCode(answer.messages[0]), "M_ParameterError");

    for (Element unserved : {Element::message("KEEPALIVE", 5), Element::message("CUSTOM_MESSAGE", 5)}) {
        const std::vector<Element> answers = send(unserved); // a reader's message; a vendor's
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].name(), "ERROR_MESSAGE");
        EXPECT_EQ(answers[0].messageId(), 5u);
        EXPECT_EQ(statusCode(answers[0]), "M_UnsupportedMessage");
    }
    // An acknowledgement is the end of an exchange and gets no answer, not even an error.
    EXPECT_TRUE(send(Element::message("KEEPALIVE_ACK", 6)).empty());
}

TEST_F(LlrpExchange, RefusedSetReaderConfigChangesNothing)
{
    Element set = Element::message("SET_READER_CONFIG", 1);
    // This part is valid and stands before the antenna part, which is the one refused. A reader
    // that applied parameters one after the other would already have set 500 ms.
    set.add(Element::parameter("KeepaliveSpec")
                .setEnum("KeepaliveTriggerType", "Periodic")
                .set("PeriodicTriggerValue", 500));
    Element antenna = Element::parameter("AntennaConfiguration");
    antenna.set("AntennaID", 0)
        .add(Element::parameter("RFTransmitter").set("HopTableID", 1).set("ChannelIndex", 1).set("TransmitPower", 24));
    set.add(std::move(antenna));
    EXPECT_EQ(ask(set), "M_ParameterError");
    // Looks in both places a config reaches: the keepalive is kept in the LLRP settings, the power
    // in the reader's radio.
    EXPECT_EQ(llrp_.settings().keepalivePeriodMs, 0u);
    EXPECT_EQ(reader_.radio.powerDbm[0], RadioSettings::kDefaultPowerDbm);
}

// Runs an AccessSpec through a one-round inventory; the TagReportData it ran on.
class LlrpAccessTest : public LlrpExchange {
protected:
    // The pointers lead into the reports passed in, so the caller must keep that vector while it
    // uses them. This is why the tests store the result of runAccess() first.
    std::vector<const Element *> accessed(const std::vector<Element> &reports)
    {
        std::vector<const Element *> found;
        for (const Element &report : reports)
            for (const Element *data : report.children("TagReportData"))
                if (!data->children("AccessCommandOpSpecResult").empty())
                    found.push_back(data);
        return found;
    }
    // The AccessSpec is enabled before the ROSpec, because the inventory has a single round and
    // would otherwise be over before the access could run.
    std::vector<Element> runAccess(const Element &addAccess)
    {
        EXPECT_EQ(ask(addAccess), "M_Success");
        EXPECT_EQ(
            ask(withId("ENABLE_ACCESSSPEC", "AccessSpecID", addAccess.children()[0].field<uint32_t>("AccessSpecID"))),
            "M_Success");
        EXPECT_EQ(ask(addRoSpec(77, {.aiStop = tagObservation("N_Attempts_To_See_All_Tags_In_FOV_Or_Timeout", 1)})),
                  "M_Success");
        std::vector<Element> sent = send(withId("ENABLE_ROSPEC", "ROSpecID", 77));
        // Relative to the current time, as a test may call this again after the clock has moved
        // on.
        const std::vector<Element> later = runUntil(nowMs() + 100);
        sent.insert(sent.end(), later.begin(), later.end());
        // Frees ID 77 for the next run in the same test; adding it twice would be refused.
        EXPECT_EQ(ask(withId("DELETE_ROSPEC", "ROSpecID", 77)), "M_Success");
        return sent;
    }
};

TEST_F(LlrpAccessTest, ReadOfWordCountZeroReadsTheBankAndTheSpecEndsAfterItsCount)
{
    // Reads the TID (bank 2) from word 1 with count 0. The bank has four words, so words 1 to 3
    // come back: 0x1105, 0x0000 and the tag's own 0x0002.
    const std::vector<Element> sent = runAccess(addAccessSpec(1, 2, [] {
        std::vector<Element> ops;
        ops.push_back(readOp(1, 0, 2, 1, 0));
        return ops;
    }()));
    const auto data = accessed(sent);
    // The four other tags are inventoried in the same round but must carry no access result.
    ASSERT_EQ(data.size(), 1u);
    const Element *read = data[0]->child("C1G2ReadOpSpecResult");
    EXPECT_EQ(read->enumName("Result"), "Success");
    const auto words = read->items("ReadData");
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.end()), (std::vector<uint32_t>{0x1105, 0x0000, 0x0002}));
    std::vector<Element> specs = send(Element::message("GET_ACCESSSPECS", 1));
    EXPECT_TRUE(specs[0].children("AccessSpec").empty()) << "deleted after its one operation";
}

TEST_F(LlrpAccessTest, NonMatchingTargetSelectsEveryOtherTag)
{
    std::vector<Element> ops;
    // One word from the start of user memory, with password 0.
    ops.push_back(readOp(1, 0, 3, 0, 1));
    // Match is false, so the tag ending in 2 is the one left out. Count 0 keeps the spec alive
    // past the first tag; with 1 it would end there.
    const std::vector<Element> sent = runAccess(addAccessSpec(1, 2, std::move(ops), false, 0));
    std::vector<std::string> results;
    for (const Element *tag : accessed(sent))
        results.push_back(std::string(tag->child("C1G2ReadOpSpecResult")->enumName("Result")));
    // Tags 1, 3, 4 and 5; tag 3 has an access password, so a read with 0 gets no answer.
    EXPECT_EQ(results, (std::vector<std::string>{"Success", "No_Response_From_Tag", "Success", "Success"}));
}

TEST_F(LlrpAccessTest, LockPayloadsApplyAsAWholeOrNotAtAll)
{
    // Aims at the tag ending in 1, which is tag(0) in the field and has no access password, so the
    // password 0 in the command opens it.
    auto lock = [](uint32_t id, std::vector<std::pair<std::string_view, std::string_view>> payloads) {
        std::vector<Element> ops;
        ops.push_back(lockOp(1, 0, std::move(payloads)));
        return addAccessSpec(id, 1, std::move(ops));
    };
    auto result = [this](const Element &add) {
        const std::vector<Element> sent = runAccess(add);
        const auto data = accessed(sent);
        // Anything but exactly one accessed tag gives \"none\", which fails the comparison without
        // reading data[0] from an empty list.
        return data.size() == 1 ? std::string(data[0]->child("C1G2LockOpSpecResult")->enumName("Result")) : "none";
    };
    // The reader lives through the whole test, so the lock set here is still on the tag when the
    // next command tries to undo it.
    EXPECT_EQ(result(lock(1, {{"Perma_Lock", "TID_Memory"}})), "Success");
    // Changing a permanent lock fails, and takes the other change of the same command with it.
    EXPECT_EQ(result(lock(2, {{"Read_Write", "User_Memory"}, {"Unlock", "TID_Memory"}})), "Nonspecific_Tag_Error");
    // The change to user memory stood first in the command and was allowed by itself. It must
    // still be missing, which shows that all payloads are checked before one is applied.
    EXPECT_EQ(reader_.field.tag(0).lockLevel(LockArea::User), LockLevel::Unlocked);
    EXPECT_EQ(reader_.field.tag(0).lockLevel(LockArea::Tid), LockLevel::PermaLocked);
}

// The session is not a member: tests set fields of options_ first and then build a session from
// them.
class LlrpSessionTest : public ::testing::Test {
protected:
    LlrpSessionTest() : reader_(options_, Field({tagSpec(1)}, 1)), llrp_(reader_) {}

    static std::vector<uint8_t> request(std::string_view name, uint32_t id)
    {
        return korvan::llrp::encodeMessage(Element::message(name, id));
    }

    Options options_ = quietOptions();
    Reader reader_;
    LlrpReader llrp_;
    Clock::time_point now_{};
};

TEST_F(LlrpSessionTest, AnImpossibleLengthIsAnsweredThenTheConnectionCloses)
{
    LlrpSession session(llrp_, options_);
    const uint8_t header[] = {0x04, 0x01, 0, 0, 0, 4, 0, 0, 0, 1}; // length 4: shorter than a header
    // With such a length there is no telling where the next message begins, so the session answers
    // once and marks that answer as the last before closing.
    std::vector<Outgoing> out = session.receive(header, now_);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].closeAfter);
    korvan::llrp::Decoded decoded = korvan::llrp::decodeMessage(out[0].bytes);
    EXPECT_EQ(decoded.message.name(), "ERROR_MESSAGE");
}

TEST_F(LlrpSessionTest, DropAfterClosesInsteadOfAnsweringTheNthMessage)
{
    // Has to be set before the session is built, which is given the options then.
    options_.dropAfterFrames = 2;
    LlrpSession session(llrp_, options_);
    std::vector<uint8_t> two = request("GET_ROSPECS", 1);
    const std::vector<uint8_t> second = request("GET_ROSPECS", 2);
    two.insert(two.end(), second.begin(), second.end());
    // Both messages arrive in one piece, and the session has to split them itself. The first gets
    // its normal answer, the second an entry that drops the link in place of a response.
    std::vector<Outgoing> out = session.receive(two, now_);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[0].dropLink);
    EXPECT_TRUE(out[1].dropLink);
}

TEST_F(LlrpSessionTest, FailCommandFailsTheNamedMessage)
{
    options_.failCommands = {"GET_ROSPECS"};
    LlrpSession session(llrp_, options_);
    std::vector<Outgoing> out = session.receive(request("GET_ROSPECS", 1), now_);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(statusCode(korvan::llrp::decodeMessage(out[0].bytes).message), "R_DeviceError");
    // Names count as requests here: the response to the same command is not accepted.
    EXPECT_TRUE(LlrpHandler::isMessageName("GET_ROSPECS"));
    EXPECT_FALSE(LlrpHandler::isMessageName("GET_ROSPECS_RESPONSE"));
}

TEST_F(LlrpSessionTest, CorruptionSpoilsTheVersionSoTheClientRefusesTheMessage)
{
    LlrpSession session(llrp_, options_);
    // start() has a message to send before any request has come in, which gives the test something
    // to spoil.
    std::vector<uint8_t> message = session.start(now_)[0].bytes;
    session.corrupt(message);
    korvan::llrp::Decoded decoded = korvan::llrp::decodeMessage(message);
    EXPECT_EQ(decoded.error.code, korvan::llrp::ErrorCode::UnsupportedVersion);
}

TEST_F(LlrpSessionTest, KeepalivesComeAtTheConfiguredPeriod)
{
    LlrpSession session(llrp_, options_);
    session.start(now_);
    EXPECT_FALSE(session.nextDue()) << "no keepalives until asked for";
    Element set = Element::message("SET_READER_CONFIG", 1);
    set.add(Element::parameter("KeepaliveSpec")
                .setEnum("KeepaliveTriggerType", "Periodic")
                .set("PeriodicTriggerValue", 250));
    // Sent at time 0, so the first keepalive is due one period later, at 250 ms.
    session.receive(korvan::llrp::encodeMessage(set), now_);
    std::vector<int> keepaliveTimes;
    // The due moment itself serves as the clock, and now_ stays at 0. Due times run 250, 500, 750
    // and then 1000, which is past the 800 ms limit and ends the loop. No acknowledgement is sent
    // in between, and the keepalives go on all the same.
    while (auto due = session.nextDue()) {
        if (*due > now_ + milliseconds(800))
            break;
        for (const Outgoing &out : session.onDue(*due))
            if (korvan::llrp::decodeMessage(out.bytes).message.name() == "KEEPALIVE")
                keepaliveTimes.push_back(
                    static_cast<int>(std::chrono::duration_cast<milliseconds>(due->time_since_epoch()).count()));
    }
    EXPECT_EQ(keepaliveTimes, (std::vector<int>{250, 500, 750}));
}
