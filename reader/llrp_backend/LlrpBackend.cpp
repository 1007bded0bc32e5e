/*
 * Turns the reader calls into LLRP exchanges on one connection. open() has to succeed first: it
 * reads the capabilities that later calls are checked against and starts the idle thread that
 * watches for a silent reader. Calls that talk to the reader run inside watched(), which holds the
 * link against the idle thread and hands over a failure found while idle. Tag calls go through
 * run(), which adds short-lived specs, passes the tag reports to a handler that fills tags_ or
 * takes one tag's results, and deletes the specs again. The antenna mask, tag selection and
 * inventory settings are only kept here and reach the reader with the next run.
 */
#include "reader/llrp_backend/LlrpBackend.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "llrp/Types.generated.h"
#include "reader/InventorySettings.h"
#include "wire/WireProtocol.h"

namespace korvan::reader::llrp {

namespace msg = korvan::llrp::msg;
namespace param = korvan::llrp::param;
using wire::RecordKind;
using wire::Status;

namespace {

// The one address and length getParameters() answers.
constexpr int kSerialAddress = 16, kSerialLength = 6;
constexpr std::uint8_t kAllCapabilities = 0;
// Either event ends the wait in run().
constexpr std::uint8_t kRoSpecEnded = 1, kRoSpecPreempted = 2;

// Lets wire status codes travel in the same int result as the RFID_ codes.
int status(Status value) { return static_cast<int>(value); }

// In a delete request LLRP takes ID 0 for all specs of that kind; open() relies on this.
Element withSpecId(std::uint16_t type, const char *field, std::uint32_t id)
{
    return Element::message(type, 0).set(field, id);
}

// Word data as tag memory holds it: most significant byte first.
void putWords(std::span<const std::uint32_t> words, std::vector<std::uint8_t> &out)
{
    // 0x3008 gives the bytes 0x30, 0x08; whatever stands above the low 16 bits is dropped.
    for (std::uint32_t word : words) {
        out.push_back(static_cast<std::uint8_t>(word >> 8));
        out.push_back(static_cast<std::uint8_t>(word));
    }
}

// The result of the OpSpec with this ID among a tag's results, or null.
const Element *resultFor(std::span<const Element *const> results, std::uint16_t opSpecId)
{
    // The first match is enough, because the OpSpec IDs within one run differ.
    for (const Element *result : results)
        if (result->field<std::uint16_t>("OpSpecID") == opSpecId)
            return result;
    return nullptr;
}

// What a Result number means depends on the kind of operation, so the element's type goes along
// with it.
int resultOf(const Element &result) { return resultOfOpSpec(result.type(), result.field<std::uint8_t>("Result")); }

// Whether every frequency the reader may use lies in the region's band.
bool worksInRegion(const Capabilities &caps, int region)
{
    // A reader without hopping is judged by its single list of fixed channels.
    if (!caps.hopping)
        return tableInRegion(caps.fixedKhz, region);
    // all_of is true for an empty list, so a hopping reader without hop tables has to be ruled out
    // first.
    return !caps.hopTables.empty() && std::all_of(caps.hopTables.begin(), caps.hopTables.end(),
                                                  [&](const auto &t) { return tableInRegion(t.khz, region); });
}

// The ports the window's power and status arrays hold.
bool firstFourPorts(std::uint16_t antenna) { return antenna >= 1 && antenna <= 4; }

// Every port the reader has, up to the 8 of an enable mask (Config_SetAntenna takes one byte).
int allPortsMask(int antennas) { return (1 << std::clamp(antennas, 0, 8)) - 1; }

// How often the idle thread looks at the stream: well inside any keepalive period a reader is given.
constexpr std::chrono::milliseconds kIdleTick{20};

} // namespace

// `watched` gets two functions for an exchange: the exchange itself and a probe it can use to find
// out whether the reader still answers.
LlrpBackend::LlrpBackend(Transport &transport, std::function<int()> replyMs, Watch watched)
    : link_(transport), replyMs_(std::move(replyMs)), watched_(std::move(watched)),
      inventorySettings_(defaultInventorySettings())
{
}

// Says goodbye only on a connection that got as far as open_ and has no pending idle failure; a
// reader already known to be silent would just cost another reply time-out.
LlrpBackend::~LlrpBackend()
{
    // Stopped first, so that no idle pass uses the link while the closing message goes out or the
    // members are torn down.
    idle_.stop();
    if (open_ && idleFailure_ == RFID_OK)
        transact(Element::message(msg::CLOSE_CONNECTION, 0));
}

// The way in for calls that talk to the reader. Methods already running inside an exchange, such
// as readTransmitters() and run(), use transact() directly and must not come back here.
int LlrpBackend::watched(const std::function<int()> &exchange)
{
    // Held until return, because the idle pass works on the same link_, monitor_ and idleFailure_.
    const auto link = idle_.use();
    // The exchange is not run at all in this case, so the caller's output arguments stay as they
    // were.
    if (idleFailure_ != RFID_OK)
        return failureSeenWhileIdle();
    const int result = watched_(exchange, [this] { return probe(); });
    // Whatever the result, the silence count starts again here. The byte count is taken over too,
    // or the next idle pass would count this call's answers as newly heard.
    monitor_.heardAt(Clock::now());
    bytesSeenIdle_ = link_.bytesReceived();
    return result;
}

// Decides what the next call reports after an idle failure. A broken stream stays in idleFailure_,
// so later calls get the same code; silence is cleared and reported once.
int LlrpBackend::failureSeenWhileIdle()
{
    if (idleFailure_ != RFID_ERR_NOT_ANSWERING)
        return idleFailure_; // the stream cannot go on
    // The reader fell silent while idle: the connection counts as not
    // answering from now on, as after a call that waited out its time-out.
    idleFailure_ = RFID_OK;
    // The exchange passed here sends nothing and only reports a time-out, so watched_ treats the
    // silence like that of a real call.
    const int result = watched_([] { return RFID_ERR_TIMEOUT; }, [this] { return probe(); });
    // Also drops the probe deadline that has passed; left in place, the next idle pass would find
    // the reader silent again at once.
    monitor_.heardAt(Clock::now());
    return result == RFID_ERR_TIMEOUT ? RFID_ERR_NOT_ANSWERING : result;
}

// One idle pass, run every kIdleTick by the idle thread. It returns nothing: a failure is left in
// idleFailure_ for the next call to pick up.
void LlrpBackend::serviceIdle()
{
    // After a failure the passes do nothing more until a call has taken it up.
    if (idleFailure_ != RFID_OK)
        return;
    const int serviced = link_.serviceIdle();
    if (serviced != RFID_OK) {
        idleFailure_ = serviced;
        return;
    }
    // Compares byte counts rather than messages, so even part of a message shows that the reader
    // is alive.
    const bool heard = link_.bytesReceived() != bytesSeenIdle_;
    bytesSeenIdle_ = link_.bytesReceived();
    // With keepalives 10 s apart and a reply time-out of 2 s, Probe comes on the first pass more
    // than 30 s after the last one that heard something, and Silent about 2 s after that. Until
    // two keepalives have shown a period, the answer is Fine.
    switch (monitor_.look(Clock::now(), link_.lastKeepalive(), heard)) {
    case LinkMonitor::Verdict::Fine:
        break;
    case LinkMonitor::Verdict::Probe: {
        // Its answer is skipped like any message nobody waits for; any byte counts as heard.
        Element request = getReaderConfig(kIdentification);
        // Only sent, not waited for: waiting here would keep a call from the link. A time-out
        // while sending is not yet a failure, since the probe's deadline settles the matter.
        const int sent = link_.send(std::move(request), replyDeadline());
        if (sent != RFID_OK && sent != RFID_ERR_TIMEOUT)
            idleFailure_ = sent;
        // A new deadline, so the time spent on sending does not shorten the wait for the answer.
        monitor_.probed(replyDeadline());
        break;
    }
    case LinkMonitor::Verdict::Silent:
        link_.note("the reader has sent nothing for three keepalive periods nor answered a probe: not answering");
        // Unlike the failures kept above, this one is lifted by the next call, in
        // failureSeenWhileIdle().
        idleFailure_ = RFID_ERR_NOT_ANSWERING;
        break;
    }
}

// Asks replyMs_ anew each time, so a changed time-out holds from the next request on.
Clock::time_point LlrpBackend::replyDeadline() const { return Clock::now() + std::chrono::milliseconds(replyMs_()); }

int LlrpBackend::transact(Element request, Element &response)
{
    return link_.transact(std::move(request), response, replyDeadline());
}

// For requests where only the result code matters; the answer's content is dropped.
int LlrpBackend::transact(Element request)
{
    Element response;
    return transact(std::move(request), response);
}

// The order matters: the greeting, the version, the capabilities, clearing out old specs, and the
// idle thread last. Until that thread runs nothing else uses the link, so these exchanges need no
// watched().
int LlrpBackend::open()
{
    std::uint16_t attempt = 0;
    int result = link_.awaitGreeting(attempt, replyDeadline());
    if (result != RFID_OK)
        return result;
    // In the greeting, 0 means the reader accepted the connection; other values say why it did
    // not, for example because another client holds it.
    if (attempt != 0)
        return RFID_ERR_REFUSED;
    // A reader that greets in the base version is spoken to in it without further questions.
    if (link_.versionHeard() != korvan::llrp::kVersion && (result = negotiateVersion()) != RFID_OK)
        return result;
    Element response;
    result =
        transact(Element::message(msg::GET_READER_CAPABILITIES, 0).set("RequestedData", kAllCapabilities), response);
    if (result != RFID_OK)
        return result;
    const auto caps = readCapabilities(response);
    if (!caps)
        return RFID_ERR_REPLY;
    // Kept for the life of the connection: later range and region checks use this copy and do not
    // ask the reader again.
    caps_ = *caps;
    gen2Caps_ = readGen2Capabilities(response);
    // All ports start enabled: 4 antennas give 0x0F, 8 or more give 0xFF. Ports above 8 have no
    // bit in the mask and so are not used in runs.
    enableMask_ = allPortsMask(caps_.antennas);
    // Set before the clean-up below, so that the destructor closes the connection even when one of
    // those requests fails.
    open_ = true;
    // Specs left from earlier use could run alongside ours and send reports nobody asked for. The
    // ROSpec events are needed because run() learns from them that its ROSpec has ended; without
    // them it would wait until its deadline.
    for (Element request : {withSpecId(msg::DELETE_ACCESSSPEC, "AccessSpecID", 0),
                            withSpecId(msg::DELETE_ROSPEC, "ROSpecID", 0), roSpecEventsOn()})
        if ((result = transact(std::move(request))) != RFID_OK)
            return result;
    bytesSeenIdle_ = link_.bytesReceived();
    // From here on the link is shared with the idle thread.
    idle_.start(kIdleTick, [this] { serviceIdle(); });
    return RFID_OK;
}

// Asks for the highest version the reader supports, settles on the lower of that and 1.1, and
// tells the reader. Both requests exist only in 1.1, so they are sent under that version whatever
// is agreed in the end.
int LlrpBackend::negotiateVersion()
{
    // The 1.0.1 table lacks these messages: they go out and come back as opaque bodies.
    link_.setVersion(korvan::llrp::kVersion11);
    Element response;
    int result = transact(Element::opaque(v11::GET_SUPPORTED_VERSION, true, {}), response);
    if (result != RFID_OK)
        return result;
    const auto body = response.opaqueBody();
    // The supported version is the second byte, so a shorter body says nothing usable.
    if (body.size() < 2)
        return RFID_ERR_REPLY;
    // A reader that supports something newer than 1.1 is held to 1.1; one that supports only 1.0.1
    // gets 1.0.1.
    const std::uint8_t agreed = std::min(body[1], korvan::llrp::kVersion11); // SupportedVersion
    if (agreed < korvan::llrp::kVersion)
        return kUnsupportedVersion;
    const std::uint8_t version[] = {agreed};
    if ((result = transact(Element::opaque(v11::SET_PROTOCOL_VERSION, true, version))) != RFID_OK)
        return result;
    // Switched only after the reader has accepted; if it refuses, open() fails with that result.
    link_.setVersion(agreed);
    link_.note(agreed == korvan::llrp::kVersion11 ? "speaking LLRP 1.1" : "speaking LLRP 1.0.1");
    return RFID_OK;
}

// Waits for its answer, unlike the probe of the idle pass. It is called while watched() already
// holds the link and therefore goes straight to transact().
int LlrpBackend::probe() { return transact(getReaderConfig(kIdentification)); }

// ---- reader settings ----

int LlrpBackend::getVersion(unsigned char &major, unsigned char &minor)
{
    // Comes from the capabilities read in open(); nothing is sent.
    const VersionPair version = versionFromText(caps_.firmware);
    major = version.major;
    minor = version.minor;
    return RFID_OK;
}

int LlrpBackend::getParameters(int address, std::span<std::uint8_t> bytes)
{
    if (address != kSerialAddress || bytes.size() != kSerialLength)
        return RFID_ERR_UNSUPPORTED;
    return watched([&]() -> int {
        Element response;
        const int result = transact(getReaderConfig(kIdentification), response);
        if (result != RFID_OK)
            return result;
        const Element *identification = response.child("Identification");
        if (identification == nullptr)
            return RFID_ERR_REPLY;
        const auto serial = serialFromReaderId(identification->bytes("ReaderID"));
        // The caller's bytes are touched only after a good answer.
        std::copy(serial.begin(), serial.end(), bytes.begin());
        return RFID_OK;
    });
}

// The power and frequency setters start from this list, since what they send back carries power,
// hop table and channel together and the parts they do not change must keep their present values.
// An empty list counts as a bad reply, which is why currentFrequencies() may take front()
// unchecked.
int LlrpBackend::readTransmitters(std::vector<Transmitter> &transmitters)
{
    Element response;
    const int result = transact(getReaderConfig(kAntennaConfiguration), response);
    if (result != RFID_OK)
        return result;
    transmitters = llrp::readTransmitters(response);
    return transmitters.empty() ? RFID_ERR_REPLY : RFID_OK;
}

int LlrpBackend::setRfPower(const unsigned char power[4])
{
    // All levels are worked out before anything is sent, so one unsupported value leaves the power
    // of all ports unchanged. On a reader with two antennas the last two values are ignored.
    std::uint16_t levels[4] = {};
    for (int port = 0; port < std::min(caps_.antennas, 4); ++port) {
        const auto level = powerIndexFor(caps_.powerTable, power[port]);
        if (!level)
            return RFID_ERR_UNSUPPORTED; // below the reader's lowest level
        levels[port] = *level;
    }
    return watched([&]() -> int {
        std::vector<Transmitter> transmitters;
        int result = readTransmitters(transmitters);
        if (result != RFID_OK)
            return result;
        // Other ports are left out of the request and keep their power; they would also index past
        // the end of `levels`.
        std::erase_if(transmitters, [](const Transmitter &t) { return !firstFourPorts(t.antenna); });
        for (Transmitter &t : transmitters)
            t.powerIndex = levels[t.antenna - 1];
        return transact(setTransmitters(transmitters));
    });
}

int LlrpBackend::getRfPower(unsigned char power[4])
{
    return watched([&]() -> int {
        std::vector<Transmitter> transmitters;
        const int result = readTransmitters(transmitters);
        if (result != RFID_OK)
            return result;
        // Filled here first, so that a level missing from the power table leaves the caller's
        // array untouched. A port the reader does not report reads as 0.
        unsigned char found[4] = {};
        for (const Transmitter &t : transmitters) {
            if (!firstFourPorts(t.antenna))
                continue;
            const auto dbm = dbmOfIndex(caps_.powerTable, t.powerIndex);
            if (!dbm)
                return RFID_ERR_REPLY;
            found[t.antenna - 1] = *dbm;
        }
        std::memcpy(power, found, sizeof found);
        return RFID_OK;
    });
}

int LlrpBackend::setPortRfPower(int port, int dbm)
{
    if (port > caps_.antennas)
        return RFID_ERR_NO_PORT;
    const auto level = powerIndexFor(caps_.powerTable, dbm);
    if (!level)
        return RFID_ERR_UNSUPPORTED; // below the reader's lowest level
    return watched([&]() -> int {
        std::vector<Transmitter> transmitters;
        const int result = readTransmitters(transmitters);
        if (result != RFID_OK)
            return result;
        // Only this port's AntennaConfiguration goes out, with its own hop table and channel.
        const auto own = std::find_if(transmitters.begin(), transmitters.end(),
                                      [&](const Transmitter &t) { return t.antenna == port; });
        if (own == transmitters.end())
            return RFID_ERR_REPLY;
        // A changed copy goes out, so the hop table and channel are sent back just as they were
        // read.
        Transmitter changed = *own;
        changed.powerIndex = *level;
        return transact(setTransmitters(std::span(&changed, 1)));
    });
}

int LlrpBackend::getPortRfPower(int port, int &dbm)
{
    if (port > caps_.antennas)
        return RFID_ERR_NO_PORT;
    return watched([&]() -> int {
        std::vector<Transmitter> transmitters;
        const int result = readTransmitters(transmitters);
        if (result != RFID_OK)
            return result;
        for (const Transmitter &t : transmitters) {
            if (t.antenna != port)
                continue;
            // The reader speaks in table indexes; one that is not in its own table is a bad reply.
            const auto found = dbmOfIndex(caps_.powerTable, t.powerIndex);
            if (!found)
                return RFID_ERR_REPLY;
            dbm = *found;
            return RFID_OK;
        }
        return RFID_ERR_REPLY; // the reader left out a port it said it has
    });
}

int LlrpBackend::setAntenna(int enableMask)
{
    // With 4 antennas the allowed mask is 0x0F, so asking for 0x11 leaves bit 0x10 over and is
    // refused.
    if (enableMask & ~allPortsMask(caps_.antennas))
        return RFID_ERR_UNSUPPORTED; // a port the reader does not have
    // Nothing is sent; the next run names these antennas in its ROSpec. A mask of 0 is accepted,
    // and tag calls then find no tag without asking the reader.
    enableMask_ = enableMask;
    return RFID_OK;
}

int LlrpBackend::getAntenna(int &enableMask, int &statusMask)
{
    return watched([&]() -> int {
        Element response;
        const int result = transact(getReaderConfig(kAntennaProperties), response);
        if (result != RFID_OK)
            return result;
        int connected = 0;
        for (const Element *antenna : response.children("AntennaProperties")) {
            const auto id = antenna->field<std::uint16_t>("AntennaID");
            // Antenna 3 sets bit 2, that is 0x04; ports above 8 do not fit the status byte.
            if (id >= 1 && id <= 8 && antenna->field<bool>("AntennaConnected"))
                connected |= 1 << (id - 1);
        }
        // The enable mask is our own setting, not something the reader reports.
        enableMask = enableMask_;
        statusMask = connected;
        return RFID_OK;
    });
}

int LlrpBackend::currentFrequencies(std::vector<std::uint32_t> &khz)
{
    std::vector<Transmitter> transmitters;
    const int result = readTransmitters(transmitters);
    if (result != RFID_OK)
        return result;
    // The first antenna speaks for the whole reader; setFreqPoints() gives all antennas the same
    // table or channel.
    const Transmitter &first = transmitters.front();
    if (!caps_.hopping) {
        // Channel indexes count from 1: index 1 is fixedKhz[0], and 0 or anything past the end
        // would read outside the list.
        if (first.channelIndex < 1 || first.channelIndex > caps_.fixedKhz.size())
            return RFID_ERR_REPLY;
        khz = {caps_.fixedKhz[first.channelIndex - 1]};
        return RFID_OK;
    }
    // Tables are found by their ID, which need not match their position in the list.
    for (const auto &table : caps_.hopTables)
        if (table.id == first.hopTableId) {
            khz = table.khz;
            return RFID_OK;
        }
    return RFID_ERR_REPLY;
}

int LlrpBackend::getFreqPoints(int &count, int *points)
{
    return watched([&]() -> int {
        std::vector<std::uint32_t> khz;
        const int result = currentFrequencies(khz);
        if (result != RFID_OK)
            return result;
        const auto report = reportFrequencies(khz, regionOfRegulation(caps_.countryCode, caps_.communicationsStandard));
        if (!report)
            return RFID_ERR_UNSUPPORTED; // neither on our point grid nor in one of our regions
        count = report->count;
        // The size of `points` is not passed in, so the caller must provide room for all points of
        // the report.
        std::copy(report->points.begin(), report->points.end(), points);
        return RFID_OK;
    });
}

// Picks one of the tables or channels the reader already offers; LLRP has no way to hand it a new
// frequency list here. The choice is made before the exchange, so an unsupported list sends
// nothing.
int LlrpBackend::setFreqPoints(int count, const int *points)
{
    // For a count of 0, points[0] holds a region instead of a point, so it must be readable even
    // then.
    if (count == 0) {
        // LLRP cannot change the reader's region; a region it already works in is fine.
        return worksInRegion(caps_, points[0]) ? RFID_OK : RFID_ERR_UNSUPPORTED;
    }
    const std::span<const int> asked(points, static_cast<std::size_t>(count));
    std::uint16_t hopTableId = 0, channelIndex = 0;
    if (caps_.hopping) {
        const auto table = std::find_if(caps_.hopTables.begin(), caps_.hopTables.end(),
                                        [&](const auto &t) { return pointsMatchTable(asked, t.khz); });
        if (table == caps_.hopTables.end())
            return RFID_ERR_UNSUPPORTED;
        hopTableId = table->id;
    } else {
        const auto channel = std::find(caps_.fixedKhz.begin(), caps_.fixedKhz.end(), khzOfPoint(points[0]));
        if (count != 1 || channel == caps_.fixedKhz.end())
            return RFID_ERR_UNSUPPORTED;
        // Counts from 1, as LLRP does: the third entry of the list becomes channel 3.
        channelIndex = static_cast<std::uint16_t>(channel - caps_.fixedKhz.begin() + 1);
    }
    return watched([&]() -> int {
        std::vector<Transmitter> transmitters;
        const int result = readTransmitters(transmitters);
        if (result != RFID_OK)
            return result;
        // Only the field that matters for this kind of reader changes; the other goes back as the
        // reader reported it.
        for (Transmitter &t : transmitters)
            (caps_.hopping ? t.hopTableId : t.channelIndex) = caps_.hopping ? hopTableId : channelIndex;
        return transact(setTransmitters(transmitters));
    });
}

int LlrpBackend::setOutPort(unsigned char port, unsigned char level)
{
    // Ports 0 and 1 are the reader's first two outputs; LLRP knows no relay.
    if (port > 1 || port + 1 > caps_.gpos)
        return RFID_ERR_UNSUPPORTED;
    // LLRP counts outputs from 1, so port 1 here is output 2 there. Any level other than 0
    // switches it on.
    return watched([&]() -> int { return transact(setOutput(static_cast<std::uint16_t>(port + 1), level != 0)); });
}

int LlrpBackend::getInPort(unsigned char port, unsigned char &level)
{
    if (port > 1 || port + 1 > caps_.gpis)
        return RFID_ERR_UNSUPPORTED;
    const auto gpi = static_cast<std::uint16_t>(port + 1);
    return watched([&]() -> int {
        Element response;
        const int result = transact(getReaderConfig(kGpiPortCurrentState, gpi), response);
        if (result != RFID_OK)
            return result;
        for (const Element *state : response.children("GPIPortCurrentState")) {
            // An answer may hold other inputs as well, so the port number is checked.
            if (state->field<std::uint16_t>("GPIPortNum") != gpi)
                continue;
            const auto value = state->field<std::uint8_t>("State"); // 0 low, 1 high, 2 unknown
            // The caller can only be told low or high, so an unknown state is a failed command
            // rather than a guess.
            if (value > 1)
                return status(Status::CommandFailed);
            level = value;
            return RFID_OK;
        }
        return RFID_ERR_REPLY;
    });
}

// ---- tag operations ----

int LlrpBackend::run(std::vector<Element> ops, std::uint16_t operationCount, const TargetTag &target,
                     const TagHandler &onTag)
{
    // A limit of 0 is taken as no limit given.
    if (caps_.maxOpSpecsPerAccessSpec > 0 && ops.size() > static_cast<std::size_t>(caps_.maxOpSpecsPerAccessSpec))
        return RFID_ERR_UNSUPPORTED; // more banks at once than the reader takes
    // An operation count of 0 marks a multi-tag run, the only kind that uses the inventory
    // settings. They were checked when set, but fallBackFrom() may have taken away the filters
    // since.
    if (operationCount == 0 && checkInventorySettings(inventorySettings_, gen2Caps_) != RFID_OK)
        return RFID_ERR_UNSUPPORTED; // filters the reader refused earlier on this connection
    // New IDs for each run let the listener tell this run's reports and events from late ones of
    // an earlier run.
    const std::uint32_t roSpecId = nextSpecId_++;
    // 0 means that there is no AccessSpec; it is free for this because LLRP keeps ID 0 for "all
    // specs".
    const std::uint32_t accessSpecId = ops.empty() ? 0 : nextSpecId_++;
    bool ended = false;
    // Set before anything is enabled, so that a report or end event that comes early is not lost.
    // It refers to locals of this call and must be taken off again before the return.
    link_.setListener([&](const Element &message) -> int {
        if (message.type() == msg::READER_EVENT_NOTIFICATION) {
            const Element *data = message.child(param::ReaderEventNotificationData);
            const Element *event = data != nullptr ? data->child(param::ROSpecEvent) : nullptr;
            if (event != nullptr && event->field<std::uint32_t>("ROSpecID") == roSpecId) {
                const auto type = event->field<std::uint8_t>("EventType");
                // Stays true once set, whatever events follow.
                ended = ended || type == kRoSpecEnded || type == kRoSpecPreempted;
            }
            return RFID_OK;
        }
        for (const Element *data : message.children("TagReportData")) {
            const auto tag = readTagReport(*data);
            if (!tag || tag->antenna == 0)
                return RFID_ERR_REPLY; // no EPC or no antenna: the report is not what was asked for
            // A report that carries no ROSpec ID is taken to belong to this run.
            if (tag->roSpecId && *tag->roSpecId != roSpecId)
                continue; // a late report of an earlier run
            // Any code but RFID_OK from the handler stops the work on this message and goes back
            // to the link as the listener's result.
            const int handled = onTag(*tag);
            if (handled != RFID_OK)
                return handled;
        }
        return RFID_OK;
    });

    int result = RFID_OK;
    // The AccessSpec is in place before the ROSpec starts; otherwise the first tags seen could
    // pass without being read or written.
    if (accessSpecId != 0) {
        Element add = Element::message(msg::ADD_ACCESSSPEC, 0);
        add.add(accessSpec(accessSpecId, roSpecId, target, std::move(ops), operationCount));
        result = transact(std::move(add));
        if (result == RFID_OK)
            result = transact(withSpecId(msg::ENABLE_ACCESSSPEC, "AccessSpecID", accessSpecId));
    }
    const auto antennas = antennaIdsOfMask(enableMask_);
    bool added = false;
    if (result == RFID_OK) {
        // Multi-tag runs singulate as the inventory settings say; a single-tag one looks for any tag.
        const auto gen2 = operationCount == 0 ? inventoryConfiguration(inventorySettings_) : std::nullopt;
        result = addInventoryRoSpec(roSpecId, antennas, gen2 ? &*gen2 : nullptr);
        // Remembers that there is a ROSpec to delete below, even if enabling or running it fails.
        added = result == RFID_OK;
    }
    if (result == RFID_OK)
        result = transact(withSpecId(msg::ENABLE_ROSPEC, "ROSpecID", roSpecId));
    // The ROSpec may run for kRunMs, and its end event then gets the usual reply time on top.
    if (result == RFID_OK)
        result = link_.receiveUntil([&] { return ended; }, replyDeadline() + std::chrono::milliseconds(kRunMs));
    link_.setListener({});

    // Leave the reader clean. A reader deletes an AccessSpec whose operation
    // count is reached by itself, so its refusal to delete it again is fine.
    const bool reachable = result >= 0 || result == RFID_ERR_REPLY || result == RFID_ERR_UNSUPPORTED;
    if (reachable && added) {
        const int deleted = transact(withSpecId(msg::DELETE_ROSPEC, "ROSpecID", roSpecId));
        // The first error wins. Only a negative code, a failed exchange, spoils a good run; a
        // refusal, which is a positive status, does not.
        if (result == RFID_OK && deleted < 0)
            result = deleted;
    }
    if (reachable && accessSpecId != 0) {
        const int deleted = transact(withSpecId(msg::DELETE_ACCESSSPEC, "AccessSpecID", accessSpecId));
        if (result == RFID_OK && deleted < 0)
            result = deleted;
    }
    return result;
}

int LlrpBackend::addInventoryRoSpec(std::uint32_t roSpecId, std::span<const std::uint32_t> antennas,
                                    const Element *gen2)
{
    // A status code (not a lost or broken answer) is the reader refusing a part of the ROSpec.
    constexpr int kFirstLlrpError = 100;
    // Ends after at most four requests: each retry has switched off the reader details, the PC
    // word or the tag observation trigger for good, and a part refused again in its plainer form
    // returns the status.
    for (;;) {
        // Built anew each round, because fallBackFrom() may have changed aiStop_ or
        // reportContent_.
        Element message = Element::message(msg::ADD_ROSPEC, 0);
        message.add(inventoryRoSpec(roSpecId, antennas, kRunMs, aiStop_, gen2, reportContent_));
        Element response;
        const int result = transact(std::move(message), response);
        // Success and failed exchanges both end here; only a refusal is worth another try.
        if (result < kFirstLlrpError)
            return result;
        const int fallback = fallBackFrom(refusedPartOf(response), result);
        if (fallback != RFID_OK)
            return fallback;
    }
}

// RFID_OK means that something was made plainer and the request should go out again; any other
// code ends the run. The changes are kept in members, so later runs on this connection start with
// the plainer form.
int LlrpBackend::fallBackFrom(RefusedPart part, int status)
{
    const std::string refused = "ADD_ROSPEC refused (status " + std::to_string(status) + ")";
    const auto plainer = [&](bool &full, const char *from) -> int {
        if (!full)
            return status; // refused in its plainer form too
        full = false;
        link_.note(refused + ": " + from + " from now on on this connection");
        return RFID_OK;
    };
    // plainer() works on a bool, so the stop trigger is turned into one here and written back
    // below.
    bool tagObservation = aiStop_ == AiStop::TagObservation;
    switch (part) {
    case RefusedPart::Select:
        // No plainer form: leaving the filters out would read tags the caller
        // has excluded. The reader follows no filter from now on.
        gen2Caps_.maxSelectFilters = 0;
        link_.note(refused + " for its C1G2Filter: multi-tag runs with Select filters are unsupported on this "
                             "connection");
        return RFID_ERR_UNSUPPORTED;
    case RefusedPart::ReportContent:
        return plainer(reportContent_.readerDetails, "reports carry no channel, peak RSSI or seen times");
    case RefusedPart::PcBits:
        return plainer(reportContent_.pcBits, "reports carry no PC word");
    case RefusedPart::StopTrigger:
    case RefusedPart::Unnamed: // taken for the stop trigger, the part readers refuse most
        break;
    }
    // If status 101 names no part, the first refusal switches to duration and returns RFID_OK; a
    // second such refusal finds the flag already off and returns 101.
    const int result = plainer(tagObservation, "AISpecs stop by duration");
    aiStop_ = tagObservation ? AiStop::TagObservation : AiStop::Duration;
    return result;
}

int LlrpBackend::inventory(int &total)
{
    // Cleared before anything else, so an earlier result cannot be fetched after this call, even
    // if it fails.
    tags_.reset(RecordKind::Inventory);
    if (enableMask_ == 0) {
        total = 0;
        return RFID_OK;
    }
    return watched([&]() -> int {
        const int result = run({}, 0, {}, [&](const TagSeen &tag) -> int {
            if (tag.seenCount == 0)
                return RFID_OK; // seen no time: no record
            return tags_.add(tagReadOf(tag)) ? RFID_OK : RFID_ERR_REPLY;
        });
        // `total` is written only on success, and the 64-bit count is capped at INT_MAX to fit.
        if (result == RFID_OK)
            total = static_cast<int>(std::min<std::uint64_t>(tags_.total(), INT_MAX));
        return result;
    });
}

int LlrpBackend::multiTagRead(const RFID_ReadParams &params, int &total)
{
    tags_.reset(RecordKind::Read);
    // The row number is the Gen2 bank number and also the bit in bankMask: 0 reserved, 1 EPC, 2
    // TID, 3 user.
    const std::int32_t banks[4][2] = {{params.reserveStart, params.reserveWords},
                                      {params.epcStart, params.epcWords},
                                      {params.tidStart, params.tidWords},
                                      {params.userStart, params.userWords}};
    std::vector<Element> ops;
    std::vector<std::pair<std::uint16_t, int>> expected; // OpSpec ID, words
    for (int bank = 0; bank < 4; ++bank) {
        // Gen2 reads a whole bank for a word count of 0, so an empty range sends nothing.
        if (!(params.bankMask & (1 << bank)) || banks[bank][1] == 0)
            continue;
        // A mask of 0b0110 gives OpSpecs 2 and 3, for EPC and TID.
        const auto opSpecId = static_cast<std::uint16_t>(bank + 1);
        ops.push_back(readOp(opSpecId, 0, bank, banks[bank][0], banks[bank][1]));
        // Keeps the bank order, in which the handler below strings the data together.
        expected.emplace_back(opSpecId, banks[bank][1]);
    }
    if (enableMask_ == 0) {
        total = 0;
        return RFID_OK;
    }
    return watched([&]() -> int {
        const int result = run(std::move(ops), 0, {}, [&](const TagSeen &tag) -> int {
            // With no ranges to read, this is a plain inventory and tags without results are
            // recorded too.
            if (!expected.empty() && tag.opResults.empty())
                return RFID_OK; // seen, not accessed
            std::vector<std::uint8_t> banks;
            for (const auto &[opSpecId, words] : expected) {
                const Element *opResult = resultFor(tag.opResults, opSpecId);
                // One failed bank drops the whole tag, so a record holds all the requested banks
                // or does not exist.
                if (opResult == nullptr || resultOf(*opResult) != RFID_OK)
                    return RFID_OK; // a failed access leaves the tag out
                const auto data = opResult->items("ReadData");
                // The banks follow one another without separators, so a wrong length would shift
                // the data of those after it.
                if (data.size() != static_cast<std::size_t>(words))
                    return RFID_ERR_REPLY;
                putWords(data, banks);
            }
            TagReadFields read = tagReadOf(tag, banks);
            // A reader may leave the PC word out of its reports, and fallBackFrom() may have given
            // it up; the words just read can supply it.
            if (!read.pc)
                read.pc = pcInReadData(params, banks);
            return tags_.add(read) ? RFID_OK : RFID_ERR_REPLY;
        });
        if (result == RFID_OK)
            total = static_cast<int>(std::min<std::uint64_t>(tags_.total(), INT_MAX));
        return result;
    });
}

int LlrpBackend::multiTagWrite(const RFID_WriteParams &params, int &total)
{
    tags_.reset(RecordKind::Write);
    if (params.bank > 3)
        return status(Status::BadArgument);
    if (enableMask_ == 0) {
        total = 0;
        return RFID_OK;
    }
    std::vector<Element> ops;
    // Two bytes per word: 6 words take 12 bytes of params.data. The password is 0, as for the
    // multi-tag read.
    ops.push_back(writeOp(1, 0, params.bank, params.startWord,
                          std::span(params.data, 2 * static_cast<std::size_t>(params.wordCount))));
    return watched([&]() -> int {
        const int result = run(std::move(ops), 0, {}, [&](const TagSeen &tag) -> int {
            const Element *opResult = resultFor(tag.opResults, 1);
            // A tag whose write failed or was not tried gets no record.
            if (opResult == nullptr || resultOf(*opResult) != RFID_OK)
                return RFID_OK;
            return tags_.add(tagReadOf(tag)) ? RFID_OK : RFID_ERR_REPLY;
        });
        if (result == RFID_OK)
            total = static_cast<int>(std::min<std::uint64_t>(tags_.total(), INT_MAX));
        return result;
    });
}

int LlrpBackend::runOnOneTag(std::vector<Element> ops,
                             const std::function<int(std::span<const Element *const> results)> &onResults)
{
    if (enableMask_ == 0)
        return status(Status::NoTag);
    return watched([&]() -> int {
        bool accessed = false;
        int outcome = RFID_OK;
        // The operation count of 1 lets the AccessSpec act once, and selection_ limits which tag
        // it can act on.
        const int result = run(std::move(ops), 1, selection_, [&](const TagSeen &tag) -> int {
            if (accessed || tag.opResults.empty())
                return RFID_OK;
            // The first tag with results settles the call; later reports are passed over.
            accessed = true;
            // Kept apart from the handler's result, so that a tag error lets the run finish
            // normally and is not taken for a failed exchange.
            outcome = onResults(tag.opResults);
            return RFID_OK;
        });
        // A failed run outweighs what the tag said; without a result from any tag the answer is
        // NoTag.
        if (result != RFID_OK)
            return result;
        return accessed ? outcome : status(Status::NoTag);
    });
}

int LlrpBackend::secRead(const WordAccess &access, unsigned char *data)
{
    if (access.bank > 3)
        return status(Status::BadArgument);
    std::vector<Element> ops;
    ops.push_back(readOp(1, passwordOf(access.password), access.bank, access.startWord, access.wordCount));
    return runOnOneTag(std::move(ops), [&](std::span<const Element *const> results) -> int {
        const Element *opResult = resultFor(results, 1);
        if (opResult == nullptr)
            return RFID_ERR_REPLY;
        const int outcome = resultOf(*opResult);
        // For a word count of 0 only the outcome is returned and `data` stays unwritten.
        if (outcome != RFID_OK || access.wordCount == 0)
            return outcome;
        const auto words = opResult->items("ReadData");
        // Makes sure the copy below is exactly 2 * wordCount bytes, the room the caller must
        // provide.
        if (words.size() != static_cast<std::size_t>(access.wordCount))
            return RFID_ERR_REPLY;
        std::vector<std::uint8_t> bytes;
        putWords(words, bytes);
        std::memcpy(data, bytes.data(), bytes.size());
        return RFID_OK;
    });
}

namespace {

// The one OpSpec result of a single-tag write, lock or kill.
int outcomeOfOnlyOp(std::span<const Element *const> results)
{
    const Element *opResult = resultFor(results, 1);
    return opResult != nullptr ? resultOf(*opResult) : RFID_ERR_REPLY;
}

} // namespace

int LlrpBackend::secWrite(const WordAccess &access, const unsigned char *data)
{
    if (access.bank > 3)
        return status(Status::BadArgument);
    std::vector<Element> ops;
    // Null data becomes an empty span whatever the word count says.
    ops.push_back(writeOp(1, passwordOf(access.password), access.bank, access.startWord,
                          std::span(data, data != nullptr ? 2 * static_cast<std::size_t>(access.wordCount) : 0)));
    return runOnOneTag(std::move(ops), outcomeOfOnlyOp);
}

int LlrpBackend::secLock(int area, const unsigned char password[4], int level)
{
    // An area and level that give no lock payload are refused before the reader is asked.
    const auto payload = lockPayloadFor(area, level);
    if (!payload)
        return status(Status::BadArgument);
    std::vector<Element> ops;
    ops.push_back(lockOp(1, passwordOf(password), *payload));
    return runOnOneTag(std::move(ops), outcomeOfOnlyOp);
}

// A Gen2 kill cannot be undone, and only selection_ narrows down the tag it reaches, so the
// selection has to be made beforehand.
int LlrpBackend::killTag(const unsigned char password[4])
{
    std::vector<Element> ops;
    ops.push_back(killOp(1, passwordOf(password)));
    return runOnOneTag(std::move(ops), outcomeOfOnlyOp);
}

int LlrpBackend::selectTag(const TagSelection &selection)
{
    // Switched off or empty, the selection is cleared and single-tag calls take any tag.
    if (!selection.enabled || selection.wordCount == 0) {
        selection_ = {};
        return RFID_OK;
    }
    // The pointer counts bits and must fit 16 of them: word 4095 gives 65520, word 4096 gives
    // 65536 and is refused. The check comes before any change, so a refused call keeps the old
    // selection.
    if (selection.bank > 3 || selection.startWord * 16 > 0xFFFF)
        return status(Status::BadArgument);
    selection_.bank = static_cast<std::uint8_t>(selection.bank);
    selection_.pointer = static_cast<std::uint16_t>(selection.startWord * 16);
    // Copied, so the caller's mask may go away; 2 words are 4 bytes.
    selection_.pattern.assign(selection.mask, selection.mask + 2 * selection.wordCount);
    return RFID_OK;
}

int LlrpBackend::setInventorySettings(const RFID_InventorySettings &settings)
{
    const int checked = checkInventorySettings(settings, gen2Caps_);
    // Refused settings leave the old ones in force; accepted ones apply from the next multi-tag
    // run.
    if (checked == RFID_OK)
        inventorySettings_ = settings;
    return checked;
}

int LlrpBackend::getInventorySettings(RFID_InventorySettings &settings)
{
    settings = inventorySettings_;
    return RFID_OK;
}

int LlrpBackend::getRfModes(std::span<RFID_RfMode> modes, int &count)
{
    // `count` is the full number of modes and can exceed what was written: room for 4 of 10 modes
    // gives 4 entries and a count of 10.
    const std::size_t written = std::min(modes.size(), gen2Caps_.modes.size());
    std::copy_n(gen2Caps_.modes.begin(), written, modes.begin());
    count = static_cast<int>(gen2Caps_.modes.size());
    return RFID_OK;
}

int LlrpBackend::fetchTags(int &count, unsigned char *buffer)
{
    // The buffer's size is not passed in; it must hold RFID_MAX_RECORDS_PER_FETCH records.
    count = tags_.fetch(buffer, RFID_MAX_RECORDS_PER_FETCH);
    return RFID_OK;
}

int LlrpBackend::fetchTagReads(std::span<RFID_TagRead> reads, int &count)
{
    count = tags_.fetchReads(reads);
    return RFID_OK;
}

int LlrpBackend::clearTags()
{
    tags_.reset(RecordKind::None);
    return RFID_OK;
}

} // namespace korvan::reader::llrp
