/*
 * Runs one reader on its own thread: connect, serve commands, do an inventory round, publish, and
 * repeat until stop(). A round hands its reads to take(), which counts them and, by report mode,
 * makes arrival events or fills the batch. Both end in publishData(), which numbers the message
 * and puts it in the outbox; status and answers go through the sink or a command's own reply.
 * State shared with other threads is guarded by mutex_. The session, run_, batch_ and seq_ are
 * used without it once the thread runs, so only that thread may touch them.
 */
#include "gateway/ReaderWorker.h"

#include <iostream>

#include "core/FirmwareVersion.h"
#include "core/ReaderFailure.h"
#include "core/ReaderSettings.h"
#include "core/JsonText.h"

namespace {
constexpr int kEnglish = 1;
// A round that found no tag rests this long, so an empty field is not asked without pause.
constexpr std::chrono::milliseconds kEmptyRoundRest{20};
// A stopped reader, or one not answering, is looked at this often.
constexpr std::chrono::milliseconds kIdleRest{100};
// Also the rest after an inventory error that is neither a lost connection nor a silent reader.
constexpr std::chrono::milliseconds kNotAnsweringRest{200};

std::string valuesJson(const SettingValues &values)
{
    JsonText json;
    for (const auto &[key, value] : values)
        json.field(key, value);
    return json.close();
}
} // namespace

// Wall-clock time, for the times in messages and for the batch, unique and presence windows. Waits
// and rates use the steady clock instead, so that setting the system clock does not disturb them.
std::int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// seq_ goes on from the last number the outbox has for this reader instead of starting over. The
// windows are in microseconds, and the cast comes before the multiplication because 3600 s is
// already 3600000000, too much for a 32-bit int.
ReaderWorker::ReaderWorker(ReaderConfig config, Surroundings surroundings)
    : config_(std::move(config)), surroundings_(surroundings), session_(kEnglish),
      batch_(config_.batchMax, config_.batchLingerMs), uniqueWindow_(std::int64_t(config_.uniqueWindowS) * 1000000),
      presence_(std::int64_t(config_.departureS) * 1000000), seq_(surroundings.outbox.lastSeq(config_.id)),
      backoff_(surroundings.backoffMinMs), sinceUs_(NowUs()),
      periodStart_(std::chrono::steady_clock::now()), startedAt_(periodStart_)
{
    // The listener holds its own copy of the id, so it does not reach back into this object.
    session_.log().setListener({[id = config_.id](const TimedLogLine &line) {
                                    std::cerr << "korvan-gateway: " << id << ": " << line.text.toStdString() << '\n';
                                },
                                [] {}});
}

ReaderWorker::~ReaderWorker() { stop(); }

void ReaderWorker::start()
{
    thread_ = std::thread([this] { run(); });
}

// May be called again, as the destructor does: the second call finds no thread to join. It returns
// only when run() has ended, so it waits for a round in progress, the last batch and the closing
// of the session. The flag is set under the mutex so that rest() cannot test it, miss the
// notification and sleep on.
void ReaderWorker::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// Returns nothing when the command is queued, otherwise why it was refused; a refused command gets
// no further answer from here. A stopped or silent reader still takes commands. The state test and
// the push share one lock, so no command can enter the queue after the state has become
// Disconnected.
std::optional<std::string> ReaderWorker::post(GatewayCommand command)
{
    {
        const std::lock_guard lock(mutex_);
        if (state_ == ReaderState::Disconnected)
            return "the reader is not connected";
        if (commands_.size() >= kMaxCommands)
            return "busy: " + std::to_string(kMaxCommands) + " commands wait for this reader already";
        commands_.push_back({std::move(command), std::chrono::steady_clock::now()});
    }
    wake_.notify_all();
    return std::nullopt;
}

// Sends the present status again with its old "since", where setState() stays silent if nothing
// changed. The payload is made under the lock and published after it, so the sink is never called
// here with mutex_ held.
void ReaderWorker::publishStatus()
{
    std::string payload;
    {
        const std::lock_guard lock(mutex_);
        payload = ReaderStatusPayload(config_.id, state_, config_.address, sinceUs_);
    }
    surroundings_.sink.publish(surroundings_.topics.status(config_.id), std::move(payload), 1, true,
                               MessageSink::Keep::LatestOnly);
}

// Ends the current period and starts the next, so each call sees only what came since the one
// before: 50 tags in 10 s give 5 per second. The reconnect count is not reset; it runs from the
// start.
ReaderHealth ReaderWorker::takeHealth()
{
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // At least a millisecond, so that two calls in quick succession do not divide by zero.
    const double seconds = std::max(std::chrono::duration<double>(now - periodStart_).count(), 1e-3);
    ReaderHealth health;
    health.tagsPerS = tagsPublished_ / seconds;
    health.readsPerS = reads_ / seconds;
    for (const auto &[antenna, reads] : readsByAntenna_)
        health.readsPerSByAntenna[antenna] = reads / seconds;
    health.reconnects = reconnects_;
    const Outbox::Counts counts = surroundings_.outbox.counts(config_.id);
    health.queued = counts.queued;
    health.spooled = counts.spooledBytes;
    health.dropped = counts.dropped;
    health.uptimeS = std::chrono::duration_cast<std::chrono::seconds>(now - startedAt_).count();
    tagsPublished_ = reads_ = 0;
    readsByAntenna_.clear();
    periodStart_ = now;
    return health;
}

// Copies running totals and resets nothing, so it can be called at will without disturbing the
// rates of takeHealth().
ReaderView ReaderWorker::view()
{
    const std::lock_guard lock(mutex_);
    return {state_, sinceUs_, reconnects_, tagsTotal_, readsTotalByAntenna_, recent_.newest()};
}

bool ReaderWorker::stopping()
{
    const std::lock_guard lock(mutex_);
    return stopping_;
}

void ReaderWorker::run()
{
    while (!stopping()) {
        progress_.beat();
        if (!open_ && !open()) {
            rest(backoff_, false); // a command never shortens the back-off: it is refused while disconnected
            // Doubles up to the maximum: from 1000 ms with a maximum of 5000 ms, the rests are
            // 1000, 2000, 4000 and then 5000. A successful open() goes back to the minimum.
            backoff_ = std::min(backoff_ * 2, std::chrono::milliseconds(surroundings_.backoffMaxMs));
            continue;
        }
        serveCommands();
        if (open_ && running_)
            runRound();
        else
            rest(kIdleRest, true);
        // take() looks at the batch only when a read comes in; this sends one that falls due while
        // no tag is seen.
        if (batch_.due(NowUs()))
            sendBatch();
        sendDepartures();
    }
    // What is left goes out now, due or not. The state becomes Disconnected before the waiting
    // commands are refused, so that post() cannot add one that nobody would answer.
    if (!batch_.empty())
        sendBatch();
    close();
    setState(ReaderState::Disconnected);
    refuseWaitingCommands("the gateway is stopping");
}

bool ReaderWorker::open()
{
    const int result = session_.open(config_.address);
    if (result != RFID_OK) {
        // Told once per outage, not at every attempt; the flag is cleared by the next success.
        if (!openFailureTold_)
            std::cerr << "korvan-gateway: " << config_.id << ": cannot open " << config_.address << ": "
                      << ResultText(result) << "; trying again with growing back-off\n";
        openFailureTold_ = true;
        setState(ReaderState::Disconnected);
        return false;
    }
    open_ = true;
    openFailureTold_ = false;
    // Does not set a stopped reader going again: run() starts rounds only while running_ is true,
    // and that outlives a reconnect.
    run_.start();
    backoff_ = std::chrono::milliseconds(surroundings_.backoffMinMs);
    {
        const std::lock_guard lock(mutex_);
        // The first connection is not a reconnect: opened_ is 0 then, and only later ones count.
        if (opened_++ > 0)
            ++reconnects_;
    }
    std::cerr << "korvan-gateway: " << config_.id << ": connected to " << config_.address << '\n';
    // Comes before the state changes, so post() refuses commands until the file's settings have
    // been tried.
    applySettings();
    setState(running_ ? ReaderState::Connected : ReaderState::Stopped);
    return true;
}

// Leaves the state to the caller, which sets it to Disconnected afterwards.
void ReaderWorker::close()
{
    if (!open_)
        return;
    session_.close();
    open_ = false;
}

// The file's antennas, power and gen2 settings, written at every connection (a reader may have restarted with others).
void ReaderWorker::applySettings()
{
    const SettingValues values = ReaderSettingsOf(config_);
    if (values.empty())
        return;
    try {
        ReaderSettings(session_).write(values);
    } catch (const ReaderFailure &failure) {
        // A failure is only logged: the reader stays connected and inventory goes on.
        std::cerr << "korvan-gateway: " << config_.id << ": settings of the file not set: " << failure.what() << '\n';
    }
}

void ReaderWorker::runRound()
{
    using Outcome = InventoryRun::Outcome;
    // The reads themselves arrive through take(); step tells only how the round went and how many
    // records it had.
    const InventoryRun::Step step = run_.cycle([this] {
        return InventoryRun::NewCycle{
            InventoryCycle::Inventory(session_), [this](const TagRead &read) { take(read); }, {}};
    });
    if (step.outcome == Outcome::Succeeded) {
        // Called after every good round, which costs little as an unchanged state is not
        // published. It also ends a NotAnswering state.
        setState(ReaderState::Connected);
        // A configured pause replaces the short rest after an empty round. Without one, a round
        // that found tags is followed by the next at once.
        if (config_.pauseMs > 0)
            pause(std::chrono::milliseconds(config_.pauseMs));
        else if (step.records == 0)
            rest(kEmptyRoundRest, true);
    } else if (step.outcome == Outcome::HeldOff) {
        rest(std::chrono::milliseconds(run_.msUntilDue()), true); // a reader that blocked a round is asked less often
    } else if (step.outcome == Outcome::ConnectionLost) {
        std::cerr << "korvan-gateway: " << config_.id << ": connection lost: " << ResultText(step.result) << '\n';
        close();
        // State first, then the refusals: from here post() turns new commands away, so the queue
        // stays empty once it is cleared.
        setState(ReaderState::Disconnected);
        refuseWaitingCommands("the reader is not connected");
    } else if (step.outcome == Outcome::NotAnswering) {
        // The session stays open, so the next round tries the same connection without a back-off.
        setState(ReaderState::NotAnswering);
        rest(kNotAnsweringRest, true);
    } else {
        std::cerr << "korvan-gateway: " << config_.id << ": inventory: " << ResultText(step.result) << '\n';
        rest(kNotAnsweringRest, true);
    }
}

void ReaderWorker::take(const TagRead &read)
{
    const std::int64_t nowUs = NowUs();
    {
        const std::lock_guard lock(mutex_);
        // Counted before the report mode filters anything, so the read rates include reads that
        // are never published. One read with a seenCount of 7 adds 7.
        reads_ += read.seenCount;
        readsByAntenna_[read.antenna] += read.seenCount;
        readsTotalByAntenna_[read.antenna] += read.seenCount;
        recent_.add(read);
    }
    switch (config_.report) {
    case ReportMode::Presence:
        // In presence mode reads never reach the batch: a sighting that is not an arrival
        // publishes nothing.
        if (presence_.sighted(read, nowUs))
            publishData(surroundings_.topics.events(config_.id),
                        PresencePayload({config_.id, surroundings_.boot, seq_ + 1}, Presence::Arrived, read,
                                        read.lastSeenUs));
        return;
    case ReportMode::Unique:
        if (!uniqueWindow_.passes(read, nowUs))
            return;
        break;
    case ReportMode::Every:
        break;
    }
    batch_.add(TagJson(read), nowUs);
    // Looked at after each tag, so a batch can go out in the middle of a long round.
    if (batch_.due(nowUs))
        sendBatch();
}

// Does not test for an empty batch, which would use up a number for an empty list; callers ask
// due() or empty() first.
void ReaderWorker::sendBatch()
{
    const std::vector<std::string> tags = batch_.take();
    {
        const std::lock_guard lock(mutex_);
        tagsPublished_ += tags.size();
        tagsTotal_ += tags.size();
    }
    publishData(surroundings_.topics.tags(config_.id), TagsPayload({config_.id, surroundings_.boot, seq_ + 1}, tags));
}

// The payload carries seq_ + 1: it becomes the reader's seq as the message enters the outbox.
void ReaderWorker::publishData(const std::string &topic, std::string payload)
{
    // Arguments are evaluated before this increment, so the numbers agree: with seq_ at 41 the
    // payload was built with 42, and 42 is what the outbox gets. A caller must therefore build one
    // payload and publish it before building the next.
    surroundings_.outbox.append(config_.id, ++seq_, topic, std::move(payload), surroundings_.qos);
}

void ReaderWorker::sendDepartures()
{
    if (config_.report != ReportMode::Presence)
        return;
    const std::int64_t nowUs = NowUs();
    for (const TagRead &read : presence_.departures(nowUs))
        publishData(surroundings_.topics.events(config_.id),
                    PresencePayload({config_.id, surroundings_.boot, seq_ + 1}, Presence::Departed, read, nowUs));
}

// Empties the queue, oldest first. Each command is taken out under the lock but carried out
// without it, so a slow reader does not hold up post() or view().
void ReaderWorker::serveCommands()
{
    for (;;) {
        WaitingCommand waiting;
        {
            const std::lock_guard lock(mutex_);
            if (commands_.empty())
                return;
            waiting = std::move(commands_.front());
            commands_.pop_front();
        }
        const GatewayCommand &command = waiting.command;
        std::string answer;
        bool done = false;
        // The age counts from post(), so a command that waited through a long round is refused
        // instead of being carried out late.
        if (std::chrono::steady_clock::now() - waiting.arrived > kCommandMaxWait) {
            answer = RefusalPayload(command.id, "not carried out: the reader was busy for more than " +
                                                    std::to_string(kCommandMaxWait.count()) + " s");
        } else {
            try {
                answer = ResponsePayload(command.id, carryOut(command));
                done = true;
            } catch (const ReaderFailure &failure) {
                answer = RefusalPayload(command.id, failure.what());
            }
        }
        sendAnswer(command, done, std::move(answer));
    }
}

void ReaderWorker::refuseWaitingCommands(const std::string &reason)
{
    // Swapped out so that the answers are sent without the lock, which a reply calling back into
    // this object would need.
    std::deque<WaitingCommand> refused;
    {
        const std::lock_guard lock(mutex_);
        refused.swap(commands_);
    }
    for (const WaitingCommand &waiting : refused)
        sendAnswer(waiting.command, false, RefusalPayload(waiting.command.id, reason));
}

// An answer goes one way only: to the command's own reply if it has one, otherwise to the reader's
// response topic.
void ReaderWorker::sendAnswer(const GatewayCommand &command, bool done, std::string payload)
{
    if (command.reply)
        return command.reply(done ? CommandOutcome::Done : CommandOutcome::NotCarriedOut, std::move(payload));
    surroundings_.sink.publish(surroundings_.topics.response(config_.id), std::move(payload), 1, false,
                               MessageSink::Keep::Every);
}

// Returns the result as JSON; a ReaderFailure thrown here becomes the refusal that serveCommands()
// sends. Start and stop need no open session, the other kinds do.
std::string ReaderWorker::carryOut(const GatewayCommand &command)
{
    using Kind = GatewayCommand::Kind;
    if (command.kind == Kind::Start || command.kind == Kind::Stop) {
        running_ = command.kind == Kind::Start;
        if (running_)
            run_.start();
        else
            run_.stop();
        // Tags already read are published at the stop instead of waiting for the batch to fall
        // due.
        if (!running_ && !batch_.empty())
            sendBatch();
        if (open_)
            setState(running_ ? ReaderState::Connected : ReaderState::Stopped);
        // Locked only now because setState() takes the same mutex.
        const std::lock_guard lock(mutex_);
        return JsonText().field("running", running_).field("state", ReaderStateName(state_)).close();
    }
    if (!open_)
        throw ReaderFailure("the reader is not connected");
    const ReaderHandles h = session_.handles();
    if (command.kind == Kind::Info) {
        unsigned char major = 0, minor = 0;
        Require(session_.library().Config_GetLocatorVersion(h.serial, h.socket, &major, &minor, kReaderAddress),
                "firmware query");
        const std::lock_guard lock(mutex_);
        return JsonText()
            .field("reader", config_.id)
            .field("address", config_.address)
            .field("protocol", AddressProtocolName(config_.address))
            .field("firmware", FirmwareVersionText(major, minor, FirmwareVersionStyle::Plain))
            .field("state", ReaderStateName(state_))
            .field("running", running_)
            .field("report", ReportModeName(config_.report))
            .close();
    }
    if (command.kind == Kind::ConfigGet) {
        SettingValues values = ReaderSettings(session_).read(command.keys);
        // Keeps only the keys asked for, in case read() returned others with them. With no keys
        // given, the whole result is the answer.
        if (!command.keys.empty())
            std::erase_if(values, [&](const auto &entry) {
                return std::find(command.keys.begin(), command.keys.end(), entry.first) == command.keys.end();
            });
        return valuesJson(values);
    }
    ReaderSettings(session_).write(command.values);
    // Echoes the values that were asked for; they are not read back from the reader.
    return valuesJson(command.values);
}

void ReaderWorker::setState(ReaderState state)
{
    std::string payload;
    {
        const std::lock_guard lock(mutex_);
        // statusTold_ lets the very first call through even when the state equals the initial one,
        // so a reader that never connected still gets a status message.
        if (state == state_ && statusTold_)
            return;
        statusTold_ = true;
        state_ = state;
        sinceUs_ = NowUs();
        payload = ReaderStatusPayload(config_.id, state_, config_.address, sinceUs_);
    }
    surroundings_.sink.publish(surroundings_.topics.status(config_.id), std::move(payload), 1, true,
                               MessageSink::Keep::LatestOnly);
}

// The rest between rounds a site asked for: commands are served during it, and it goes on after them.
void ReaderWorker::pause(std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    // The time left is worked out from a fixed end: if a command comes 200 ms into a 500 ms pause
    // and takes 50 ms, 250 ms remain. Serving the commands empties the queue, without which rest()
    // would return at once each time.
    for (auto left = time; left.count() > 0 && !stopping() && open_;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())) {
        rest(left, true);
        serveCommands();
    }
}

// Returns when the time is over, at stop() and, with commandsWake, as soon as a command waits,
// even one queued before the call. It takes mutex_ itself, so the caller must not hold it.
void ReaderWorker::rest(std::chrono::milliseconds time, bool commandsWake)
{
    // In slices, so that the watchdog sees this thread alive through a long back-off.
    constexpr std::chrono::milliseconds kSlice{500};
    const auto until = std::chrono::steady_clock::now() + time;
    std::unique_lock lock(mutex_);
    for (;;) {
        progress_.beat();
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        // The predicate is tested before waiting and after each wake-up, so neither an earlier
        // notification nor a spurious one misleads it. A slice that merely runs out goes round
        // again: 1200 ms is waited as 500, 500 and about 200.
        if (wake_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(left, kSlice),
                           [&] { return stopping_ || (commandsWake && !commands_.empty()); }))
            return;
    }
}
