/*
 * Turns decoded LLRP parameters into the plan structs the reader works from, and refuses what it
 * cannot serve with an outcome that names the parameter at fault. readRoSpec and readAccessSpec
 * walk their element from the outside in, handing each nested parameter to a helper; the first
 * failure is passed straight up. A plan may be half filled by then, so it counts only when the
 * outcome is ok. The elements have to come with their mandatory children in place.
 * reportSpecParameter goes the other way and builds a parameter from a plan.
 */
#include "sim/LlrpSpecs.h"

#include "llrp/Types.generated.h"
#include "sim/Field.h"
#include "sim/LlrpInventoryCommand.h"

namespace sim {
namespace {

using korvan::llrp::Element;
namespace param = korvan::llrp::param;

// For values that break a rule, such as a zero count or an antenna that does not exist; what is
// legal LLRP but not served here goes through unsupported.
LlrpOutcome invalid(uint16_t type, std::string description)
{
    return LlrpOutcome::parameter(type, "P_FieldError", std::move(description));
}

LlrpOutcome unsupported(uint16_t type, std::string description)
{
    return LlrpOutcome::parameter(type, "P_UnsupportedParameter", std::move(description));
}

// Antenna n becomes bit n - 1 of the mask, and ID 0 stands for all ports. With four antennas, IDs
// 1 and 3 give 1 | 4 = 5, and ID 5 is refused. An antenna named twice sets the same bit again.
LlrpOutcome readAntennas(const Element &aiSpec, uint16_t antennas, uint8_t &mask)
{
    mask = 0;
    for (uint32_t id : aiSpec.items("AntennaIDs")) {
        if (id == 0)
            mask = RadioSettings::portsOf(antennas);
        else if (id <= antennas)
            mask |= static_cast<uint8_t>(1 << (id - 1));
        else
            return invalid(param::AISpec,
                           "no antenna " + std::to_string(id) + " (ports 1 to " + std::to_string(antennas) + ")");
    }
    // An empty AntennaIDs list ends up here, as the loop has set no bit.
    if (mask == 0)
        return invalid(param::AISpec, "the AISpec names no antenna");
    return LlrpOutcome::success();
}

// A Null trigger leaves the plan's stop as it was. The other kinds share two fields: durationMs is
// the duration or the timeout, and the meaning of count depends on plan.stop.
LlrpOutcome readAiStop(const Element &trigger, AiSpecPlan &plan)
{
    using Stop = AiSpecPlan::Stop;
    if (trigger.is("AISpecStopTriggerType", "Null"))
        return LlrpOutcome::success();
    if (trigger.is("AISpecStopTriggerType", "Duration")) {
        plan.stop = Stop::Duration;
        plan.durationMs = trigger.field<uint32_t>("DurationTrigger");
        return plan.durationMs > 0 ? LlrpOutcome::success()
                                   : invalid(param::AISpecStopTrigger, "a duration trigger needs a duration");
    }
    const Element *observation = trigger.child("TagObservationTrigger");
    // Null and Duration have returned by now, so whatever is not Tag_Observation here is a GPI
    // trigger. The child is fetched above but tested only below, once the type is known to need
    // it.
    if (!trigger.is("AISpecStopTriggerType", "Tag_Observation"))
        return unsupported(param::AISpecStopTrigger, "GPI stop triggers are not served");
    if (!observation)
        return LlrpOutcome::parameter(param::AISpecStopTrigger, "P_MissingParameter",
                                      "a tag observation trigger needs a TagObservationTrigger");
    // A timeout of zero is accepted, unlike a zero duration above.
    plan.durationMs = observation->field<uint32_t>("Timeout");
    if (observation->is("TriggerType", "Upon_Seeing_N_Tags_Or_Timeout")) {
        plan.stop = Stop::NTags;
        plan.count = observation->field<uint16_t>("NumberOfTags");
    } else if (observation->is("TriggerType", "Upon_Seeing_No_More_New_Tags_For_Tms_Or_Timeout")) {
        plan.stop = Stop::NoNewTagsFor;
        // Here count is a time in milliseconds, not a number of tags or attempts.
        plan.count = observation->field<uint16_t>("T");
    } else if (observation->is("TriggerType", "N_Attempts_To_See_All_Tags_In_FOV_Or_Timeout")) {
        plan.stop = Stop::NAttempts;
        plan.count = observation->field<uint16_t>("NumberOfAttempts");
    } else {
        return invalid(param::TagObservationTrigger, "unknown trigger type");
    }
    // One check serves all three trigger types: zero tags, zero milliseconds and zero attempts are
    // refused alike.
    return plan.count > 0 ? LlrpOutcome::success()
                          : invalid(param::TagObservationTrigger, "the trigger's count must not be zero");
}

LlrpOutcome readAiSpec(const Element &aiSpec, uint16_t antennas, AiSpecPlan &plan)
{
    if (LlrpOutcome read = readAntennas(aiSpec, antennas, plan.antennas); !read.ok())
        return read;
    if (aiSpec.children("InventoryParameterSpec").size() > 1)
        return invalid(param::AISpec, "one InventoryParameterSpec per AISpec");
    const Element *inventory = aiSpec.child("InventoryParameterSpec");
    if (!inventory->is("ProtocolID", "EPCGlobalClass1Gen2"))
        return unsupported(param::InventoryParameterSpec, "only EPC Gen2 inventories are served");
    plan.inventoryParameterSpecId = inventory->field<uint16_t>("InventoryParameterSpecID");
    // One Query for all the AISpec's antennas: a later antenna's command replaces an earlier one's.
    for (const Element *antenna : inventory->children("AntennaConfiguration"))
        for (const Element *command : antenna->children("AirProtocolInventoryCommandSettings")) {
            // A fresh command for each pass, so that query and rfMode come from the same one and
            // nothing is mixed in from an earlier antenna. If antenna 1 asks for mode 3 and
            // antenna 2 for mode 5, the plan ends with mode 5 and the second query. Without any
            // command the plan keeps the values it came with.
            InventoryCommand read;
            if (LlrpOutcome outcome = readInventoryCommand(*command, read); !outcome.ok())
                return outcome;
            plan.query = std::move(read.query);
            plan.rfMode = read.rfMode;
        }
    return readAiStop(*aiSpec.child("AISpecStopTrigger"), plan);
}

// Null triggers change nothing: plan.start keeps its value and plan.durationMs stays unset. Types
// that are not recognised as served are refused rather than ignored, since an ROSpec without its
// trigger would run at other times than the client asked for.
LlrpOutcome readBoundary(const Element &boundary, RoSpecPlan &plan)
{
    const Element &start = *boundary.child("ROSpecStartTrigger");
    if (start.is("ROSpecStartTriggerType", "Immediate")) {
        plan.start = RoSpecPlan::Start::Immediate;
    } else if (start.is("ROSpecStartTriggerType", "Periodic")) {
        const Element *periodic = start.child("PeriodicTriggerValue");
        if (!periodic)
            return LlrpOutcome::parameter(param::ROSpecStartTrigger, "P_MissingParameter",
                                          "a periodic start needs a PeriodicTriggerValue");
        // The reader's periodic starts are steady_clock times, which have no tie to UTC.
        if (periodic->child("UTCTimestamp"))
            return unsupported(param::PeriodicTriggerValue, "periodic starts at a UTC time are not served");
        plan.start = RoSpecPlan::Start::Periodic;
        plan.offsetMs = periodic->field<uint32_t>("Offset");
        plan.periodMs = periodic->field<uint32_t>("Period");
        // Only the period has to be above zero, as it is the distance from one start to the next;
        // an offset of zero is fine.
        if (plan.periodMs == 0)
            return invalid(param::PeriodicTriggerValue, "the period must not be zero");
    } else if (!start.is("ROSpecStartTriggerType", "Null")) {
        return unsupported(param::ROSpecStartTrigger, "GPI start triggers are not served");
    }
    const Element &stop = *boundary.child("ROSpecStopTrigger");
    if (stop.is("ROSpecStopTriggerType", "Duration")) {
        plan.durationMs = stop.field<uint32_t>("DurationTriggerValue");
        // In an accepted plan a set durationMs is therefore above zero, and an unset one means
        // that no duration trigger was given.
        if (*plan.durationMs == 0)
            return invalid(param::ROSpecStopTrigger, "a duration trigger needs a duration");
    } else if (!stop.is("ROSpecStopTriggerType", "Null")) {
        return unsupported(param::ROSpecStopTrigger, "GPI stop triggers are not served");
    }
    return LlrpOutcome::success();
}

// Reads one pattern to match tags against: bitCount bits of the bank from bitPointer on, with the
// mask and the data kept as packed bytes.
LlrpOutcome readTarget(const Element &element, TargetTag &target)
{
    const uint8_t bank = element.field<uint8_t>("MB");
    // Matching on the reserved bank would let a client probe the passwords.
    if (bank == static_cast<uint8_t>(Bank::Reserved))
        return invalid(param::C1G2TargetTag, "tags are not matched on the reserved bank");
    target.bank = static_cast<Bank>(bank);
    target.match = element.field<uint8_t>("Match") != 0;
    target.bitPointer = element.field<uint16_t>("Pointer");
    target.bitCount = element.bitCount("TagMask");
    // Lengths are compared in bits, because packed bytes hide a difference: 12 and 16 bits both
    // fill two bytes, yet a mask of 12 bits does not fit data of 16.
    if (element.bitCount("TagData") != target.bitCount)
        return invalid(param::C1G2TargetTag, "TagMask and TagData differ in length");
    auto mask = element.bytes("TagMask"), data = element.bytes("TagData");
    // The bytes are copied, so the plan can outlive the element it was read from.
    target.mask.assign(mask.begin(), mask.end());
    target.data.assign(data.begin(), data.end());
    return LlrpOutcome::success();
}

// Narrows each item to 16 bits, the size of one word of tag memory, so items must not exceed
// 0xFFFF.
std::vector<uint16_t> wordsOf(std::span<const uint32_t> items) { return {items.begin(), items.end()}; }

// Read_Write names what gets locked, not what is permitted, hence PasswordLocked. Any name not
// tested for gives Unlocked, so the caller has to sort out unknown privileges first.
LockLevel levelOf(std::string_view privilege)
{
    if (privilege == "Read_Write")
        return LockLevel::PasswordLocked;
    if (privilege == "Perma_Lock")
        return LockLevel::PermaLocked;
    if (privilege == "Perma_Unlock")
        return LockLevel::PermaUnlocked;
    return LockLevel::Unlocked;
}

// Falls back to User for a name not tested for, so unknown fields must be refused before the call.
LockArea areaOf(std::string_view field)
{
    if (field == "Kill_Password")
        return LockArea::KillPassword;
    if (field == "Access_Password")
        return LockArea::AccessPassword;
    if (field == "EPC_Memory")
        return LockArea::Epc;
    if (field == "TID_Memory")
        return LockArea::Tid;
    return LockArea::User;
}

// Sets out only on success, so a refused OpSpec leaves it as it was.
LlrpOutcome readOp(const Element &op, OpSpec &out)
{
    const uint16_t id = op.field<uint16_t>("OpSpecID");
    switch (op.type()) {
    case param::C1G2Read:
        out = ReadOp{id, op.field<uint32_t>("AccessPassword"), static_cast<Bank>(op.field<uint8_t>("MB")),
                     op.field<uint16_t>("WordPointer"), op.field<uint16_t>("WordCount")};
        return LlrpOutcome::success();
    // Both kinds of write have the same fields and share WriteOp; its last member tells them
    // apart.
    case param::C1G2Write:
    case param::C1G2BlockWrite: {
        WriteOp write{id,
                      op.field<uint32_t>("AccessPassword"),
                      static_cast<Bank>(op.field<uint8_t>("MB")),
                      op.field<uint16_t>("WordPointer"),
                      wordsOf(op.items("WriteData")),
                      op.type() == param::C1G2BlockWrite};
        if (write.words.empty())
            return invalid(op.type(), "nothing to write");
        out = std::move(write);
        return LlrpOutcome::success();
    }
    case param::C1G2Lock: {
        LockOp lock{id, op.field<uint32_t>("AccessPassword"), {}};
        for (const Element *payload : op.children("C1G2LockPayload")) {
            // An empty name means a value outside the enumeration. Without this test levelOf and
            // areaOf would quietly turn it into unlocking user memory.
            if (payload->enumName("Privilege").empty() || payload->enumName("DataField").empty())
                return invalid(param::C1G2LockPayload, "unknown privilege or data field");
            // Changes keep the order of the payloads, and an area named twice gets two entries.
            lock.changes.emplace_back(areaOf(payload->enumName("DataField")), levelOf(payload->enumName("Privilege")));
        }
        out = std::move(lock);
        return LlrpOutcome::success();
    }
    case param::C1G2Kill:
        out = KillOp{id, op.field<uint32_t>("KillPassword")};
        return LlrpOutcome::success();
    default:
        return unsupported(op.type(), std::string(op.name()) + " is not served");
    }
}

} // namespace

// Overwrites every content switch, so it can be used on a plan that already holds settings. An
// unknown trigger returns before anything is written and leaves the old plan whole.
LlrpOutcome readReportPlan(const Element &spec, ReportPlan &plan)
{
    if (spec.is("ROReportTrigger", "None"))
        plan.trigger = ReportTrigger::None;
    else if (spec.is("ROReportTrigger", "Upon_N_Tags_Or_End_Of_AISpec"))
        plan.trigger = ReportTrigger::EndOfAiSpec;
    else if (spec.is("ROReportTrigger", "Upon_N_Tags_Or_End_Of_ROSpec"))
        plan.trigger = ReportTrigger::EndOfRoSpec;
    else
        return invalid(param::ROReportSpec, "unknown report trigger");
    plan.everyNTags = spec.field<uint16_t>("N");
    const Element &selector = *spec.child("TagReportContentSelector");
    ReportContent &c = plan.content;
    c.roSpecId = selector.field<bool>("EnableROSpecID");
    c.specIndex = selector.field<bool>("EnableSpecIndex");
    c.inventoryParameterSpecId = selector.field<bool>("EnableInventoryParameterSpecID");
    c.antennaId = selector.field<bool>("EnableAntennaID");
    c.channelIndex = selector.field<bool>("EnableChannelIndex");
    c.peakRssi = selector.field<bool>("EnablePeakRSSI");
    c.firstSeen = selector.field<bool>("EnableFirstSeenTimestamp");
    c.lastSeen = selector.field<bool>("EnableLastSeenTimestamp");
    c.seenCount = selector.field<bool>("EnableTagSeenCount");
    c.accessSpecId = selector.field<bool>("EnableAccessSpecID");
    // Cleared first because the loop only adds: one selector with CRC and another with PC bits
    // switch on both, and no selector at all leaves both off.
    c.crc = c.pcBits = false;
    for (const Element *memory : selector.children("AirProtocolEPCMemorySelector")) {
        c.crc = c.crc || memory->field<bool>("EnableCRC");
        c.pcBits = c.pcBits || memory->field<bool>("EnablePCBits");
    }
    return LlrpOutcome::success();
}

// The reverse of readReportPlan: reading the result gives the same plan again. The memory selector
// is written even with both switches off, which reads back the same as leaving it out.
Element reportSpecParameter(const ReportPlan &plan)
{
    // Indexed by the value of ReportTrigger, so the names must stand in the order of its
    // enumerators: None, EndOfAiSpec, EndOfRoSpec.
    static constexpr std::string_view kTriggers[] = {"None", "Upon_N_Tags_Or_End_Of_AISpec",
                                                     "Upon_N_Tags_Or_End_Of_ROSpec"};
    const ReportContent &c = plan.content;
    Element selector = Element::parameter("TagReportContentSelector");
    selector.set("EnableROSpecID", c.roSpecId)
        .set("EnableSpecIndex", c.specIndex)
        .set("EnableInventoryParameterSpecID", c.inventoryParameterSpecId)
        .set("EnableAntennaID", c.antennaId)
        .set("EnableChannelIndex", c.channelIndex)
        .set("EnablePeakRSSI", c.peakRssi)
        .set("EnableFirstSeenTimestamp", c.firstSeen)
        .set("EnableLastSeenTimestamp", c.lastSeen)
        .set("EnableTagSeenCount", c.seenCount)
        .set("EnableAccessSpecID", c.accessSpecId);
    Element memory = Element::parameter("C1G2EPCMemorySelector");
    memory.set("EnableCRC", c.crc).set("EnablePCBits", c.pcBits);
    selector.add(std::move(memory));
    Element spec = Element::parameter("ROReportSpec");
    spec.setEnum("ROReportTrigger", kTriggers[static_cast<size_t>(plan.trigger)]).set("N", plan.everyNTags);
    spec.add(std::move(selector));
    return spec;
}

// Expects a fresh plan, since AISpecs are appended to what it holds. Only the spec itself is
// judged; whether its ID is already taken is not checked here.
LlrpOutcome readRoSpec(const Element &spec, uint16_t antennas, RoSpecPlan &plan)
{
    plan.id = spec.field<uint32_t>("ROSpecID");
    plan.priority = spec.field<uint8_t>("Priority");
    if (plan.id == 0)
        return invalid(param::ROSpec, "ROSpecID 0 is reserved");
    if (plan.priority > 7)
        return invalid(param::ROSpec, "priority above 7");
    if (!spec.is("CurrentState", "Disabled"))
        return invalid(param::ROSpec, "an ROSpec is added in the Disabled state");
    if (LlrpOutcome boundary = readBoundary(*spec.child("ROBoundarySpec"), plan); !boundary.ok())
        return boundary;
    const auto specParameters = spec.children("SpecParameter");
    // Checked before any of them is read, so an oversized list costs no further work.
    if (specParameters.size() > kMaxSpecsPerRoSpec)
        return invalid(param::ROSpec, "at most " + std::to_string(kMaxSpecsPerRoSpec) + " specs in an ROSpec");
    for (const Element *specParameter : specParameters) {
        // One spec of another kind refuses the whole ROSpec. Nothing is skipped, so the position
        // in aiSpecs equals the position in the message.
        if (specParameter->type() != param::AISpec)
            return unsupported(specParameter->type(), std::string(specParameter->name()) + " is not served");
        AiSpecPlan aiSpec;
        if (LlrpOutcome read = readAiSpec(*specParameter, antennas, aiSpec); !read.ok())
            return read;
        plan.aiSpecs.push_back(aiSpec);
    }
    // Without an ROReportSpec plan.report stays empty, which differs from a report plan with
    // everything switched off. The plan is created first because readReportPlan fills it in place.
    if (const Element *report = spec.child("ROReportSpec")) {
        plan.report.emplace();
        if (LlrpOutcome read = readReportPlan(*report, *plan.report); !read.ok())
            return read;
    }
    return LlrpOutcome::success();
}

// Like readRoSpec it appends to the plan, so that has to be fresh. The ROSpec ID is taken as it
// is, without a check that such an ROSpec exists.
LlrpOutcome readAccessSpec(const Element &spec, uint16_t antennas, AccessSpecPlan &plan)
{
    plan.id = spec.field<uint32_t>("AccessSpecID");
    plan.antennaId = spec.field<uint16_t>("AntennaID");
    plan.roSpecId = spec.field<uint32_t>("ROSpecID");
    if (plan.id == 0)
        return invalid(param::AccessSpec, "AccessSpecID 0 is reserved");
    // Antenna 0 passes, as LLRP uses it for all antennas; with four antennas 0 to 4 are accepted
    // and 5 is refused.
    if (plan.antennaId > antennas)
        return invalid(param::AccessSpec, "no antenna " + std::to_string(plan.antennaId));
    if (!spec.is("ProtocolID", "EPCGlobalClass1Gen2"))
        return unsupported(param::AccessSpec, "only EPC Gen2 access is served");
    if (!spec.is("CurrentState", "Disabled"))
        return invalid(param::AccessSpec, "an AccessSpec is added in the Disabled state");
    const Element &stop = *spec.child("AccessSpecStopTrigger");
    // With any other trigger operationCount keeps its initial value; a count that was asked for is
    // at least 1.
    if (stop.is("AccessSpecStopTrigger", "Operation_Count")) {
        plan.operationCount = stop.field<uint16_t>("OperationCountValue");
        if (plan.operationCount == 0)
            return invalid(param::AccessSpecStopTrigger, "an operation count must not be zero");
    }
    const Element &command = *spec.child("AccessCommand");
    const Element *tagSpec = command.child("AirProtocolTagSpec");
    if (tagSpec->type() != param::C1G2TagSpec)
        return unsupported(tagSpec->type(), "only C1G2 tag specs are served");
    for (const Element *targetElement : tagSpec->children("C1G2TargetTag")) {
        TargetTag target;
        if (LlrpOutcome read = readTarget(*targetElement, target); !read.ok())
            return read;
        plan.targets.push_back(std::move(target));
    }
    const auto ops = command.children("AccessCommandOpSpec");
    if (ops.size() > kMaxOpSpecsPerAccessSpec)
        return invalid(param::AccessCommand, "at most " + std::to_string(kMaxOpSpecsPerAccessSpec) + " OpSpecs");
    // Operations are kept in the order of the message, and one that is not served refuses the
    // whole AccessSpec, so a client never gets only part of its list accepted.
    for (const Element *opElement : ops) {
        OpSpec op;
        if (LlrpOutcome read = readOp(*opElement, op); !read.ok())
            return read;
        plan.ops.push_back(std::move(op));
    }
    // Without an AccessReportSpec the plan keeps its initial reportAtEnd; with one, any trigger
    // other than End_Of_AccessSpec sets it to false.
    if (const Element *report = spec.child("AccessReportSpec"))
        plan.reportAtEnd = report->is("AccessReportTrigger", "End_Of_AccessSpec");
    return LlrpOutcome::success();
}

} // namespace sim
