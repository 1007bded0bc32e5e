/*
 * Runs the virtual reader's ROSpecs and AccessSpecs as a state machine on time that the caller
 * supplies. Client requests add specs and change their states; advance then moves the active one
 * along, through rounds, AISpecs and its end, and nextDue tells when advance is needed again.
 * Sightings gather in a ROSpec's pending list, one observation per tag, until a trigger or
 * getReport flushes them as reports into out. At most one ROSpec is Active at a time: the callers
 * of start check anyActive first.
 */
#include "sim/LlrpReader.h"

#include <algorithm>

#include "llrp/Types.generated.h"
#include "sim/LlrpAccess.h"

namespace sim {
namespace {

using korvan::llrp::Element;
namespace msg = korvan::llrp::msg;
namespace param = korvan::llrp::param;

// Indexed by the numeric value of State, so the order must match that enum.
constexpr std::string_view kStateNames[] = {"Disabled", "Inactive", "Active"};

LlrpOutcome unknownSpec(std::string_view kind, uint32_t id)
{
    return LlrpOutcome::message("A_Invalid", "no " + std::string(kind) + " " + std::to_string(id));
}

// The pointer leads into the vector and is void once a spec is added or erased.
template <class Entry> Entry *findSpec(std::vector<Entry> &entries, uint32_t id)
{
    auto found = std::find_if(entries.begin(), entries.end(), [id](const Entry &e) { return e.plan.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

// Acts on the ROSpec or AccessSpec with that ID, or says there is none.
template <class Entry, class Action>
LlrpOutcome onSpec(std::vector<Entry> &entries, uint32_t id, std::string_view kind, Action action)
{
    Entry *entry = findSpec(entries, id);
    return entry ? action(*entry) : unknownSpec(kind, id);
}

// Adds a spec unless it is refused, its ID is taken or the reader holds as many as it can.
template <class Entry, class Plan>
LlrpOutcome addSpec(std::vector<Entry> &entries, const Element &parameter, uint16_t antennas,
                    LlrpOutcome (*read)(const Element &, uint16_t, Plan &), std::string_view kind, size_t limit)
{
    // Built aside and moved in last, so a refused spec leaves the list as it was. The ID is
    // checked before the limit: a duplicate sent to a full reader is reported as a duplicate.
    Entry entry;
    if (LlrpOutcome outcome = read(parameter, antennas, entry.plan); !outcome.ok())
        return outcome;
    const uint32_t id = entry.plan.id;
    if (findSpec(entries, id))
        return LlrpOutcome::message("A_Invalid", std::string(kind) + " " + std::to_string(id) + " exists already");
    if (entries.size() >= limit)
        return LlrpOutcome::message("A_OutOfRange", "at most " + std::to_string(limit) + " " + std::string(kind) + "s");
    // Kept as the client sent it, so that the spec can be given back later with just its state
    // filled in.
    entry.parameter = parameter;
    entries.push_back(std::move(entry));
    return LlrpOutcome::success();
}

// By type number, not by name: reports build one per field of every tag.
Element tv(uint16_t type, std::string_view field, uint64_t value)
{
    Element element = Element::parameter(type);
    element.set(field, value);
    return element;
}

} // namespace

// Wall-clock time for the timestamps in messages. Scheduling uses the time that callers pass in.
uint64_t utcMicroseconds()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

std::vector<uint32_t> hopTableKHz(const Reader &reader)
{
    std::vector<uint32_t> table;
    auto band = [&table](uint32_t first, uint32_t step, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            table.push_back(first + i * step);
    };
    // Explicit points are steps of 250 kHz above 900 MHz: point 11 is 900000 + 250 * 11 = 902750
    // kHz.
    if (reader.freqCount > 0) {
        for (size_t i = 0; i < reader.freqCount; ++i)
            table.push_back(900000 + 250 * uint32_t{reader.freqPoints[i]});
        return table;
    }
    // Without explicit points, the first slot holds a region code instead. The bands below end at
    // 927250, 867500 and 924875 kHz.
    switch (reader.freqPoints[0]) {
    case 1: // North America
        band(902750, 500, 50);
        break;
    case 2: // Europe
        band(865700, 600, 4);
        break;
    default: // China
        band(920125, 250, 20);
        break;
    }
    return table;
}

// Both go together, because byTag holds positions in list.
void LlrpReader::Observations::clear()
{
    list.clear();
    byTag.clear();
}

LlrpReader::LlrpReader(Reader &reader) : reader_(reader) {}

void LlrpReader::resetToFactoryDefault(Clock::time_point now, Messages &out)
{
    // Stopped before the settings are replaced, so the last reports and end events still follow
    // the old ones.
    for (RoSpecEntry &spec : roSpecs_)
        if (spec.state == State::Active)
            stop(spec, now, out);
    roSpecs_.clear();
    accessSpecs_.clear();
    // Carried over the reset and raised by one, so the change shows: 4 becomes 5 rather than the
    // default.
    const uint32_t state = settings_.configurationState;
    settings_ = LlrpSettings{};
    settings_.configurationState = state + 1;
    // The power lives in the shared Reader, not in settings_, so it needs its own reset.
    reader_.radio.powerDbm.fill(RadioSettings::kDefaultPowerDbm);
}

// The default is looked up at each use, so changing it also affects specs without a report plan
// that were added before.
const ReportPlan &LlrpReader::reportPlan(const RoSpecEntry &spec) const
{
    return spec.plan.report ? *spec.plan.report : settings_.defaultReport;
}

bool LlrpReader::anyActive() const
{
    return std::any_of(roSpecs_.begin(), roSpecs_.end(), [](const RoSpecEntry &s) { return s.state == State::Active; });
}

// ---- ROSpecs ----

LlrpOutcome LlrpReader::addRoSpec(const Element &parameter)
{
    return addSpec(roSpecs_, parameter, reader_.antennaCount, readRoSpec, "ROSpec", kMaxRoSpecs);
}

LlrpOutcome LlrpReader::deleteRoSpec(uint32_t id, Clock::time_point now, Messages &out)
{
    // ID 0 stands for all ROSpecs and succeeds even when there are none; any other ID has to
    // exist.
    if (id != 0 && !findSpec(roSpecs_, id))
        return unknownSpec("ROSpec", id);
    // Active specs are stopped while their entries still exist, since the final report and end
    // event are built from them.
    for (RoSpecEntry &spec : roSpecs_)
        if ((id == 0 || spec.plan.id == id) && spec.state == State::Active)
            stop(spec, now, out);
    std::erase_if(roSpecs_, [id](const RoSpecEntry &s) { return id == 0 || s.plan.id == id; });
    return LlrpOutcome::success();
}

LlrpOutcome LlrpReader::enableRoSpec(uint32_t id, Clock::time_point now, Messages &out)
{
    return onSpec(roSpecs_, id, "ROSpec", [&](RoSpecEntry &spec) {
        // Enabling a spec that is Inactive or Active succeeds and changes nothing, so a periodic
        // schedule is not restarted by it.
        if (spec.state != State::Disabled)
            return LlrpOutcome::success();
        spec.state = State::Inactive;
        // Only the time is noted; advance does the starting. An Immediate spec starts right here,
        // unless another one runs.
        if (spec.plan.start == RoSpecPlan::Start::Periodic)
            spec.nextPeriodicStart = now + std::chrono::milliseconds(spec.plan.offsetMs);
        else if (spec.plan.start == RoSpecPlan::Start::Immediate && !anyActive())
            start(spec, now, out);
        return LlrpOutcome::success();
    });
}

LlrpOutcome LlrpReader::disableRoSpec(uint32_t id, Clock::time_point now, Messages &out)
{
    return onSpec(roSpecs_, id, "ROSpec", [&](RoSpecEntry &spec) {
        if (spec.state == State::Active)
            stop(spec, now, out);
        // Both lines must follow stop, which sets the state to Inactive and schedules the next
        // start of a periodic spec.
        spec.state = State::Disabled;
        spec.nextPeriodicStart.reset();
        return LlrpOutcome::success();
    });
}

LlrpOutcome LlrpReader::startRoSpec(uint32_t id, Clock::time_point now, Messages &out)
{
    return onSpec(roSpecs_, id, "ROSpec", [&](RoSpecEntry &spec) {
        if (spec.state != State::Inactive)
            return LlrpOutcome::message("A_Invalid", spec.state == State::Disabled ? "the ROSpec is not enabled"
                                                                                   : "the ROSpec runs already");
        // This spec is known to be Inactive here, so an active one can only be another.
        if (anyActive())
            return LlrpOutcome::message("A_Invalid", "another ROSpec runs");
        start(spec, now, out);
        return LlrpOutcome::success();
    });
}

LlrpOutcome LlrpReader::stopRoSpec(uint32_t id, Clock::time_point now, Messages &out)
{
    return onSpec(roSpecs_, id, "ROSpec", [&](RoSpecEntry &spec) {
        if (spec.state != State::Active)
            return LlrpOutcome::message("A_Invalid", "the ROSpec does not run");
        stop(spec, now, out);
        return LlrpOutcome::success();
    });
}

std::vector<Element> LlrpReader::roSpecParameters() const
{
    std::vector<Element> parameters;
    for (const RoSpecEntry &spec : roSpecs_) {
        // The state is written into a copy; the stored parameter stays as it was added.
        Element parameter = spec.parameter;
        parameter.setEnum("CurrentState", kStateNames[static_cast<size_t>(spec.state)]);
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

void LlrpReader::start(RoSpecEntry &spec, Clock::time_point now, Messages &out)
{
    spec.state = State::Active;
    spec.startedAt = now;
    spec.aiIndex = 0;
    // A spec whose trigger is None keeps its observations after it stops, for getReport to fetch.
    // Starting it again drops those not fetched.
    spec.pending.clear();
    Element event = Element::parameter("ROSpecEvent");
    event.setEnum("EventType", "Start_Of_ROSpec").set("ROSpecID", spec.plan.id);
    notify(LlrpEvent::RoSpec, std::move(event), out);
    // aiSpecEnd and aiSpecDone index aiSpecs unchecked, so a spec without any must not stay
    // Active. The client sees its start event followed at once by its end event.
    if (spec.plan.aiSpecs.empty()) {
        stop(spec, now, out);
        return;
    }
    beginAiSpec(spec, now);
}

void LlrpReader::stop(RoSpecEntry &spec, Clock::time_point now, Messages &out)
{
    spec.state = State::Inactive;
    dropRound(spec); // stopped by the client halfway through a round: the rest goes unread
    // The last observations go out ahead of the end event. With trigger None they stay pending for
    // getReport.
    if (reportPlan(spec).trigger != ReportTrigger::None)
        flush(spec, out);
    Element event = Element::parameter("ROSpecEvent");
    event.setEnum("EventType", "End_Of_ROSpec").set("ROSpecID", spec.plan.id);
    notify(LlrpEvent::RoSpec, std::move(event), out);
    if (spec.plan.start == RoSpecPlan::Start::Periodic) {
        const auto period = std::chrono::milliseconds(spec.plan.periodMs);
        // Periods count from start to start, but not into the past. With a period of 5 s, a run
        // from 0 s to 2 s starts again at 5 s; one that lasted until 7 s is due again at 7 s.
        spec.nextPeriodicStart = std::max(spec.startedAt + period, now);
    }
}

void LlrpReader::beginAiSpec(RoSpecEntry &spec, Clock::time_point now)
{
    // The first round is due at once. The quiet time also starts now, so a NoNewTagsFor stop comes
    // even if no tag is ever seen.
    spec.aiStartedAt = spec.lastNewTagAt = spec.nextRoundAt = now;
    spec.aiRounds = 0;
    // Tracked per AISpec: a tag seen in the previous one counts as new again.
    spec.aiSeen.assign(reader_.field.size(), false);
    spec.aiSeenCount = 0;
}

void LlrpReader::endAiSpec(RoSpecEntry &spec, Clock::time_point now, Messages &out)
{
    // Flushed before the event and before aiIndex moves on, so the report precedes the end it
    // belongs to.
    if (reportPlan(spec).trigger == ReportTrigger::EndOfAiSpec)
        flush(spec, out);
    Element event = Element::parameter("AISpecEvent");
    // LLRP counts SpecIndex from 1, aiIndex from 0.
    event.setEnum("EventType", "End_Of_AISpec").set("ROSpecID", spec.plan.id).set("SpecIndex", spec.aiIndex + 1);
    notify(LlrpEvent::AiSpec, std::move(event), out);
    // With two AISpecs, aiIndex goes from 0 to 1 and the second begins; from 1 it goes to 2 and
    // the ROSpec stops.
    if (++spec.aiIndex >= spec.plan.aiSpecs.size()) {
        stop(spec, now, out);
        return;
    }
    beginAiSpec(spec, now);
}

// When the current AISpec ends by time alone (its duration or its time-out).
std::optional<LlrpReader::Clock::time_point> LlrpReader::aiSpecEnd(const RoSpecEntry &spec) const
{
    const AiSpecPlan &ai = spec.plan.aiSpecs[spec.aiIndex];
    // The earliest limit wins, and none at all gives an empty result. Started at 0 s with a
    // duration of 10 s, a last new tag at 3 s and a count of 2000, the AISpec ends at 5 s.
    std::optional<Clock::time_point> end;
    if (ai.durationMs > 0)
        end = spec.aiStartedAt + std::chrono::milliseconds(ai.durationMs);
    if (ai.stop == AiSpecPlan::Stop::NoNewTagsFor) {
        // Under this stop rule count is in milliseconds; under NTags and NAttempts it is a number
        // of tags or rounds.
        const auto quietEnd = spec.lastNewTagAt + std::chrono::milliseconds(ai.count);
        end = end ? std::min(*end, quietEnd) : quietEnd;
    }
    // The ROSpec's own limit is included so that nextDue wakes the caller for it too.
    if (spec.plan.durationMs) {
        const auto roEnd = spec.startedAt + std::chrono::milliseconds(*spec.plan.durationMs);
        end = end ? std::min(*end, roEnd) : roEnd;
    }
    return end;
}

bool LlrpReader::aiSpecDone(const RoSpecEntry &spec, Clock::time_point now) const
{
    const AiSpecPlan &ai = spec.plan.aiSpecs[spec.aiIndex];
    if (auto end = aiSpecEnd(spec); end && now >= *end)
        return true;
    // Reaching the count ends the AISpec; the other stop kinds depend on time alone, which was
    // checked above.
    switch (ai.stop) {
    case AiSpecPlan::Stop::NTags:
        return spec.aiSeenCount >= ai.count;
    case AiSpecPlan::Stop::NAttempts:
        return spec.aiRounds >= ai.count;
    default:
        return false;
    }
}

// Returns the earliest time at which advance has something to do, or nothing when no spec is
// waiting for a time.
std::optional<LlrpReader::Clock::time_point> LlrpReader::nextDue() const
{
    std::optional<Clock::time_point> next;
    auto consider = [&next](std::optional<Clock::time_point> due) {
        if (due && (!next || *due < *next))
            next = due;
    };
    for (const RoSpecEntry &spec : roSpecs_) {
        if (spec.state == State::Active) {
            // Inside a round roundAt is the time it began, so advance is due again immediately and
            // the rest of the round follows without delay.
            consider(spec.inRound ? spec.roundAt : spec.nextRoundAt);
            consider(aiSpecEnd(spec));
        } else if (spec.state == State::Inactive) {
            consider(spec.nextPeriodicStart);
        }
    }
    return next;
}

void LlrpReader::advance(Clock::time_point now, Messages &out)
{
    for (RoSpecEntry &spec : roSpecs_) {
        if (spec.state == State::Inactive && spec.nextPeriodicStart && *spec.nextPeriodicStart <= now) {
            // Pushed back by one period rather than queued: a start due at 10 s with a period of 5
            // s moves to 15 s.
            if (anyActive()) // this period is missed
                spec.nextPeriodicStart = *spec.nextPeriodicStart + std::chrono::milliseconds(spec.plan.periodMs);
            else
                start(spec, now, out);
        }
        if (spec.state != State::Active)
            continue;
        // Keeps a new round from beginning once the ROSpec's time is up; one already under way is
        // still read out.
        const bool roSpecOver =
            spec.plan.durationMs && now >= spec.startedAt + std::chrono::milliseconds(*spec.plan.durationMs);
        if (!spec.inRound && !roSpecOver && !aiSpecDone(spec, now) && now >= spec.nextRoundAt)
            beginRound(spec, now);
        // A round once begun is read to its end before any stop condition is looked at.
        if (spec.inRound && !continueRound(spec, out))
            continue;
        // The ROSpec's limit must be tested first. It also makes aiSpecDone true, and endAiSpec
        // would then go on to the next AISpec instead of stopping.
        if (spec.plan.durationMs && now >= spec.startedAt + std::chrono::milliseconds(*spec.plan.durationMs))
            stop(spec, now, out);
        else if (aiSpecDone(spec, now))
            endAiSpec(spec, now, out);
    }
    // Used-up AccessSpecs are erased here and not in access, which is looping over the list when
    // the last operation is counted.
    std::erase_if(accessSpecs_, [](const AccessSpecEntry &a) {
        return a.plan.operationCount != 0 && a.operations >= a.plan.operationCount;
    });
}

// The state is set directly instead of through stop, which would produce reports and events for a
// client that has gone. Pending observations are discarded, while the specs themselves stay.
void LlrpReader::connectionClosed()
{
    for (RoSpecEntry &spec : roSpecs_) {
        if (spec.state == State::Active)
            spec.state = State::Inactive;
        dropRound(spec);
        spec.pending.clear();
    }
}

uint16_t LlrpReader::channelOf(uint32_t round) const
{
    // Channels count from 1 and wrap around: with 50 channels, round 0 uses channel 1, round 49
    // channel 50 and round 50 channel 1 again. The lower bound of 1 prevents a division by zero.
    const size_t channels = std::max<size_t>(hopTableKHz(reader_).size(), 1);
    return static_cast<uint16_t>(round % channels + 1);
}

void LlrpReader::beginRound(RoSpecEntry &spec, Clock::time_point now)
{
    const AiSpecPlan &ai = spec.plan.aiSpecs[spec.aiIndex];
    // A copy, so the ports of the AISpec do not change the reader's own setting.
    RadioSettings radio = reader_.radio;
    radio.enabledAntennas = ai.antennas; // the AISpec chooses the ports, not the reader protocol's mask
    spec.inRound = true;
    // All sightings of the round are computed here in one go; continueRound then works through
    // them in pieces.
    spec.round = reader_.field.inventoryRound(radio, reader_.repeatChance, ai.query, now);
    spec.roundNext = 0;
    spec.roundAt = now;
    spec.roundChannel = channelOf(spec.aiRounds);
    // Taken once, so all sightings of a round carry the same timestamp.
    spec.roundSeenUs = utcMicroseconds();
}

void LlrpReader::dropRound(RoSpecEntry &spec)
{
    spec.inRound = false;
    spec.round.clear();
    spec.roundNext = 0;
}

// Reads on until the round is finished or a sighting has put a message into out. Returns false
// while sightings are left; roundNext remembers where to go on at the next call.
bool LlrpReader::continueRound(RoSpecEntry &spec, Messages &out)
{
    const AiSpecPlan &ai = spec.plan.aiSpecs[spec.aiIndex];
    const ReportPlan &plan = reportPlan(spec);
    const size_t sentBefore = out.size();
    while (spec.roundNext < spec.round.size() && out.size() == sentBefore) {
        const Sighting s = spec.round[spec.roundNext++];
        if (s.tag >= reader_.field.size())
            continue; // the field changed since the round began
        Gen2Tag &tag = reader_.field.tag(s.tag);
        if (tag.killed()) // killed by an access earlier in this round
            continue;
        std::vector<uint8_t> epc = tag.epcBytes();
        if (epc.empty()) // a PC that announces no EPC leaves nothing to report
            continue;
        if (!spec.aiSeen[s.tag]) {
            spec.aiSeen[s.tag] = true;
            ++spec.aiSeenCount;
            spec.lastNewTagAt = spec.roundAt;
        }
        // Offers the position the tag would get at the end of the list. A tag already pending
        // keeps its old position and nothing is added, so several rounds feed one observation.
        auto [at, added] = spec.pending.byTag.try_emplace(s.tag, spec.pending.list.size());
        if (added) {
            spec.pending.list.push_back({s.tag,
                                         std::move(epc),
                                         tag.pc(),
                                         tag.storedCrc(),
                                         static_cast<uint16_t>(spec.aiIndex + 1),
                                         ai.inventoryParameterSpecId,
                                         spec.roundChannel,
                                         s.antenna,
                                         s.rssi,
                                         spec.roundSeenUs,
                                         spec.roundSeenUs,
                                         0,
                                         0,
                                         {}});
        }
        // Taken after the push, which may have moved the list. It is void after the flush below
        // and is not used beyond it.
        Observation &seen = spec.pending.list[at->second];
        seen.lastSeenUs = spec.roundSeenUs;
        seen.peakRssi = std::max(seen.peakRssi, s.rssi);
        // Holds at 65535 instead of wrapping to 0; the sum is formed in a wider type first.
        seen.seenCount = static_cast<uint16_t>(std::min<uint32_t>(seen.seenCount + 1u, UINT16_MAX));
        access(spec, s.tag, s.antenna, seen, out);
        // Counts different tags, not sightings: with everyNTags at 3, one tag read three times
        // sends nothing.
        if (plan.trigger != ReportTrigger::None && plan.everyNTags > 0 && spec.pending.list.size() >= plan.everyNTags)
            flush(spec, out);
    }
    if (spec.roundNext < spec.round.size())
        return false;
    dropRound(spec);
    ++spec.aiRounds;
    // Counted from the beginning of the round, not from when its last sighting was read.
    spec.nextRoundAt = spec.roundAt + kRoundTime;
    return true;
}

void LlrpReader::access(RoSpecEntry &spec, size_t tagIndex, uint8_t antenna, Observation &seen, Messages &out)
{
    Gen2Tag &tag = reader_.field.tag(tagIndex);
    for (AccessSpecEntry &entry : accessSpecs_) {
        const AccessSpecPlan &plan = entry.plan;
        // A used-up spec can still be in the list until the end of advance, so it is skipped here.
        const bool done = plan.operationCount != 0 && entry.operations >= plan.operationCount;
        if (!entry.enabled || done || (plan.roSpecId != 0 && plan.roSpecId != spec.plan.id) ||
            (plan.antennaId != 0 && plan.antennaId != antenna) || !targetsMatch(plan.targets, tag))
            continue;
        seen.accessSpecId = plan.id;
        seen.opResults = runOpSpecs(plan.ops, tag);
        // Counts accessed tags, not the single operations in plan.ops.
        ++entry.operations;
        const bool endsNow = plan.operationCount != 0 && entry.operations >= plan.operationCount;
        // The AccessSpec's own choice goes first; the reader's setting applies if it makes none.
        if (endsNow && plan.reportAtEnd.value_or(settings_.accessReportAtEnd)) {
            // Its results go out now rather than with the next inventory report.
            const size_t index = spec.pending.byTag.at(tagIndex);
            // Sends a copy; the observation itself stays pending. Its access results are cleared
            // next, so the following inventory report does not carry them again.
            report(spec, {spec.pending.list[index]}, out);
            seen.accessSpecId = 0;
            seen.opResults.clear();
        }
        return; // one AccessSpec per singulation: the first that matches
    }
}

void LlrpReader::flush(RoSpecEntry &spec, Messages &out)
{
    if (spec.pending.list.empty())
        return;
    // The list is moved out, and clear then empties byTag with it, so that no position points to
    // an observation already sent.
    report(spec, std::move(spec.pending.list), out);
    spec.pending.clear();
}

void LlrpReader::getReport(Messages &out)
{
    // The specs are flushed whatever their trigger is. If that adds nothing, an empty report is
    // sent, so the request still gets an answer.
    const size_t before = out.size();
    for (RoSpecEntry &spec : roSpecs_)
        flush(spec, out);
    if (out.size() == before)
        out.push_back(Element::message("RO_ACCESS_REPORT", 0));
}

// Takes the observations by value because their results are moved into the message. They are split
// into messages of at most kMaxTagsPerReport tags, the last holding the remainder.
void LlrpReader::report(const RoSpecEntry &spec, std::vector<Observation> observations, Messages &out) const
{
    const ReportContent &c = reportPlan(spec).content;
    for (size_t first = 0; first < observations.size(); first += kMaxTagsPerReport) {
        Element message = Element::message(msg::RO_ACCESS_REPORT, 0);
        const size_t end = std::min(observations.size(), first + kMaxTagsPerReport);
        for (size_t i = first; i < end; ++i) {
            Observation &o = observations[i];
            Element data = Element::parameter(param::TagReportData);
            // Appended in the order the definitions give, so nothing needs sorting.
            Element epc = Element::parameter(o.epc.size() == 12 ? param::EPC_96 : param::EPCData);
            // 12 bytes are 96 bits, for which LLRP has its own EPC_96 parameter. Other lengths
            // carry their bit count: 16 bytes give 128.
            if (o.epc.size() == 12)
                epc.setBytes("EPC", o.epc);
            else
                epc.setBits("EPC", o.epc, static_cast<uint16_t>(o.epc.size() * 8));
            data.append(std::move(epc));
            if (c.roSpecId)
                data.append(tv(param::ROSpecID, "ROSpecID", spec.plan.id));
            if (c.specIndex)
                data.append(tv(param::SpecIndex, "SpecIndex", o.specIndex));
            if (c.inventoryParameterSpecId)
                data.append(
                    tv(param::InventoryParameterSpecID, "InventoryParameterSpecID", o.inventoryParameterSpecId));
            if (c.antennaId)
                data.append(tv(param::AntennaID, "AntennaID", o.antenna));
            // Widened with its sign before the cast, so the low byte stays right: -60 ends in
            // 0xC4, which reads as -60 again in a signed byte.
            if (c.peakRssi)
                data.append(tv(param::PeakRSSI, "PeakRSSI", static_cast<uint64_t>(int64_t{o.peakRssi})));
            if (c.channelIndex)
                data.append(tv(param::ChannelIndex, "ChannelIndex", o.channelIndex));
            if (c.firstSeen)
                data.append(tv(param::FirstSeenTimestampUTC, "Microseconds", o.firstSeenUs));
            if (c.lastSeen)
                data.append(tv(param::LastSeenTimestampUTC, "Microseconds", o.lastSeenUs));
            if (c.seenCount)
                data.append(tv(param::TagSeenCount, "TagCount", o.seenCount));
            if (c.pcBits)
                data.append(tv(param::C1G2_PC, "PC_Bits", o.pc));
            if (c.crc)
                data.append(tv(param::C1G2_CRC, "CRC", o.crc));
            // 0 means that no AccessSpec applied. The operation results go out even when the
            // content selection leaves out the AccessSpecID.
            if (o.accessSpecId != 0) {
                if (c.accessSpecId)
                    data.append(tv(param::AccessSpecID, "AccessSpecID", o.accessSpecId));
                for (Element &result : o.opResults)
                    data.append(std::move(result));
            }
            message.append(std::move(data));
        }
        out.push_back(std::move(message));
    }
}

void LlrpReader::notify(LlrpEvent event, Element detail, Messages &out) const
{
    // Events that are switched off are dropped here, so callers report each one without checking
    // the settings.
    if (!settings_.events[static_cast<size_t>(event)])
        return;
    Element data = Element::parameter("ReaderEventNotificationData");
    data.append(tv(param::UTCTimestamp, "Microseconds", utcMicroseconds()));
    data.add(std::move(detail));
    Element message = Element::message("READER_EVENT_NOTIFICATION", 0);
    message.append(std::move(data));
    out.push_back(std::move(message));
}

// ---- AccessSpecs ----

LlrpOutcome LlrpReader::addAccessSpec(const Element &parameter)
{
    return addSpec(accessSpecs_, parameter, reader_.antennaCount, readAccessSpec, "AccessSpec", kMaxAccessSpecs);
}

LlrpOutcome LlrpReader::deleteAccessSpec(uint32_t id)
{
    // As with ROSpecs, ID 0 deletes all and does not fail on an empty list.
    if (id != 0 && !findSpec(accessSpecs_, id))
        return unknownSpec("AccessSpec", id);
    std::erase_if(accessSpecs_, [id](const AccessSpecEntry &a) { return id == 0 || a.plan.id == id; });
    return LlrpOutcome::success();
}

LlrpOutcome LlrpReader::enableAccessSpec(uint32_t id, bool enabled)
{
    return onSpec(accessSpecs_, id, "AccessSpec", [enabled](AccessSpecEntry &entry) {
        // The operation count is left alone: a spec that was disabled halfway goes on with the
        // operations it has left.
        entry.enabled = enabled;
        return LlrpOutcome::success();
    });
}

std::vector<Element> LlrpReader::accessSpecParameters() const
{
    std::vector<Element> parameters;
    for (const AccessSpecEntry &entry : accessSpecs_) {
        Element parameter = entry.parameter;
        // An AccessSpec's state is a plain on or off flag, unlike the three named states of a
        // ROSpec.
        parameter.set("CurrentState", entry.enabled);
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

} // namespace sim
