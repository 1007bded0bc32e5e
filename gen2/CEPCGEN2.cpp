/*
 * Runs the page for Gen2 tags: repeated cycles that inventory, read or write the tags in the
 * field, and single operations on one chosen tag. OnStart() arms timers whose ticks pass through
 * onTimer() and runTick() to run_, which works a cycle off in short slices. Tags found reach
 * enterSighting(), where table_ decides between a new row and a higher count. Control values are
 * held in members linked through bound_: take() has to come before reading them and show() after
 * setting them. OnOnce() and the encode dialog drop the cycle under way first, because they
 * replace the records it is fetching from the reader.
 */
#include "gen2/CEPCGEN2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "core/HexText.h"
#include "core/Language.h"
#include "core/ReaderSession.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"
#include "ui/Questions.h"
#include "gen2/EncodeDialog.h"
#include "gen2/EncodeWrite.h"
#include "gen2/InventorySettingsGroup.h"
#include "gen2/Irreversible.h"
#include "gen2/LocateWindow.h"
#include "gen2/TagListTools.h"
#include "gen2/TagTargetControls.h"

namespace {
constexpr int kDefaultIntervalIndex = 2; // 50 ms
constexpr int kSecondMs = 1000;
// How long one slice of a run's cycle may keep the window waiting (see MultiTagCycle).
constexpr std::int64_t kCycleSliceMs = 20;
const MessagePair kTableFull{"标签表已满(2000)，新标签不再加入!", "Tag table full (2000), new tags are not added!"};

// The bank check boxes in the order of the read parameter block, each with its start and word lists.
struct BankControls {
    int check, start, words;
};
// The order is a contract with readCycle(), which pairs entry b with starts[b] and words[b]:
// reserve, EPC, TID, user. Moving a row here alone would send one bank's start and length for
// another.
constexpr BankControls kBanks[4] = {{CEPCGEN2::kReserveCheck, CEPCGEN2::kReserveStart, CEPCGEN2::kReserveWords},
                                    {CEPCGEN2::kEpcCheck, CEPCGEN2::kEpcStart, CEPCGEN2::kEpcWords},
                                    {CEPCGEN2::kTidCheck, CEPCGEN2::kTidStart, CEPCGEN2::kTidWords},
                                    {CEPCGEN2::kUserCheck, CEPCGEN2::kUserStart, CEPCGEN2::kUserWords}};

// Hands typed text to the core functions as one byte per character, where UTF-8 would make several
// of an accented or Chinese one. Characters outside Latin-1 do not survive the conversion.
std::string latin1(const QString &text) { return text.toLatin1().toStdString(); }

void showWriteLengthMessage(const ReaderSession &session)
{
    ShowMessage(QString::fromStdString(session.text(kWriteLengthMessage)));
}
} // namespace

CEPCGEN2::CEPCGEN2(ReaderSession &session, QWidget *parent, MonotonicMs clock)
    : QWidget(parent), session_(session), template_(DialogTemplate::load(133)),
      timers_([this](int id) { onTimer(id); }, this), clock_(std::move(clock)), runStartMs_(clock_())
{
    // The template creates the controls, so each lookup by id has to come after this call.
    template_.build(this);
    template_.applyCaptions(this, session_.language());
    list_ = Control<QTableWidget>(this, kTagList);
    // A little smaller than the window's text: the longest identities and every read column fit side by side.
    QFont compact = list_->font();
    compact.setPointSizeF(compact.pointSizeF() * 0.9);
    list_->setFont(compact);
    columnFit_ = new ColumnFit(list_);
    tools_ = new TagListTools(session_, this, list_, [this] { return clock_(); });
    // The list's row number serves directly as the index into table_. This holds because rows are
    // only appended, in the order the table adds its entries, and so sorting or removing single
    // rows would break it.
    target_ = new TagTargetControls(session_, this, list_, [this](int row) {
        const std::string &identity = table_.identity(row);
        return std::vector<std::uint8_t>(identity.begin(), identity.end());
    });
    connect(target_, &TagTargetControls::locateAsked, this, [this] { OnLocate(); });
    inventorySettings_ = new InventorySettingsGroup(session_, this);
    inventorySettings_->setGeometry(150, 22, 496, 112); // where Read and Write show their bank controls
    bindValues();
    connectControls();

    SetButtonChecked(Control<QRadioButton>(this, kSecRead), true);
    SetButtonChecked(Control<QRadioButton>(this, kInventoryRadio), true);
    // These are positions in the combo boxes, not word addresses or word counts: 0 selects the
    // first entry, 1 the second.
    reserveStart_ = epcStart_ = tidStart_ = userStart_ = 0;
    reserveWords_ = epcWords_ = tidWords_ = userWords_ = 1;
    password_ = QStringLiteral("00000000");
    bound_.show();
    // Both layouts are selected by direct calls because the connections listen to clicked, which
    // Qt does not emit when code changes a button's checked state.
    selectOperation(SingleTagOperation::Read);
    selectMode(PageMode::Inventory);
    showConnection();
}

// Start needs a connection and no run in progress, while Once, Execute and Encode stay available
// during a run. A connected value other than 1 counts as not connected.
void CEPCGEN2::showConnection()
{
    const bool connected = session_.connection().connected == 1;
    Control<QPushButton>(this, kStart)->setEnabled(connected && !running_);
    for (int id : {kOnce, kExecute})
        Control<QPushButton>(this, id)->setEnabled(connected);
    NamedControl<QPushButton>(this, "encode")->setEnabled(connected);
    target_->show();
}

// Links each control with its member. From then on bound_.take() copies all the controls into the
// members and bound_.show() copies all the members back, so neither can be used for one field
// alone.
void CEPCGEN2::bindValues()
{
    const auto combo = [this](int id, int &value) { bound_.bindComboIndex(Control<QComboBox>(this, id), value); };
    const auto text = [this](int id, QString &value) { bound_.bindText(FindControl(this, id), value); };
    combo(kReserveStart, reserveStart_);
    combo(kEpcStart, epcStart_);
    combo(kTidStart, tidStart_);
    combo(kUserStart, userStart_);
    combo(kReserveWords, reserveWords_);
    combo(kEpcWords, epcWords_);
    combo(kTidWords, tidWords_);
    combo(kUserWords, userWords_);
    combo(kWriteBank, writeBank_);
    combo(kWriteStart, writeStart_);
    combo(kWriteWords, writeWords_);
    text(kWriteData, writeData_);
    combo(kInterval, interval_);
    text(kElapsed, elapsedText_);
    text(kTagCount, tagCountText_);
    combo(kAccessBank, accessBank_);
    combo(kAccessStart, accessStart_);
    combo(kAccessWords, accessWords_);
    text(kPassword, password_);
    combo(kLockArea, lockArea_);
    combo(kLockLevel, lockLevel_);
    text(kAccessData, accessData_);
}

void CEPCGEN2::connectControls()
{
    const auto onClick = [this](int id, auto action) {
        connect(Control<QAbstractButton>(this, id), &QAbstractButton::clicked, this, action);
    };
    onClick(kInventoryRadio, [this] { selectMode(PageMode::Inventory); });
    onClick(kReadRadio, [this] { selectMode(PageMode::Read); });
    onClick(kWriteRadio, [this] { selectMode(PageMode::Write); });
    onClick(kSecRead, [this] { selectOperation(SingleTagOperation::Read); });
    onClick(kSecWrite, [this] { selectOperation(SingleTagOperation::Write); });
    onClick(kSecLock, [this] { selectOperation(SingleTagOperation::Lock); });
    onClick(kKill, [this] { selectOperation(SingleTagOperation::Kill); });
    onClick(kStart, [this] { OnStart(); });
    onClick(kStop, [this] { OnStop(); });
    onClick(kOnce, [this] { OnOnce(); });
    onClick(kClear, [this] { OnClear(); });
    onClick(kExecute, [this] { OnExecute(); });
    connect(NamedControl<QPushButton>(this, "encode"), &QPushButton::clicked, this, [this] { OnEncode(); });
    // The enabled state only guides the operator: readCycle() passes on the start and length of
    // all four banks together with each check mark.
    for (const BankControls &bank : kBanks)
        onClick(bank.check, [this, bank](bool checked) {
            FindControl(this, bank.start)->setEnabled(checked);
            FindControl(this, bank.words)->setEnabled(checked);
        });
}

// Changes the member and its label together. If the member were left behind, the next
// bound_.show() would put the old text back.
void CEPCGEN2::setStoredLabel(int id, QString &stored, const QString &text)
{
    // Only this label is rewritten: showing every bound value would undo what
    // the operator is typing elsewhere on the page while a run goes on.
    stored = text;
    Control<QLabel>(this, id)->setText(text);
}

// The mode chosen on the page now, with Inventory when neither Read nor Write is checked. It can
// differ from running_, the mode the current run was started in, and from cycleMode_, the mode of
// the latest cycle.
PageMode CEPCGEN2::checkedMode() const
{
    if (Control<QRadioButton>(this, kReadRadio)->isChecked())
        return PageMode::Read;
    if (Control<QRadioButton>(this, kWriteRadio)->isChecked())
        return PageMode::Write;
    return PageMode::Inventory;
}

// Gives nothing when no operation is checked, and OnExecute() then returns without contacting the
// reader.
std::optional<SingleTagOperation> CEPCGEN2::checkedOperation() const
{
    constexpr std::pair<int, SingleTagOperation> radios[] = {{kSecRead, SingleTagOperation::Read},
                                                             {kSecWrite, SingleTagOperation::Write},
                                                             {kSecLock, SingleTagOperation::Lock},
                                                             {kKill, SingleTagOperation::Kill}};
    for (const auto &[id, operation] : radios)
        if (Control<QRadioButton>(this, id)->isChecked())
            return operation;
    return std::nullopt;
}

// Rebuilds the page and the list's columns for a mode and empties the tag table, since old rows
// would not fit the new columns. It does not stop a run: the run's timers go on in the mode they
// were started for, while new rows are laid out by mode_.
void CEPCGEN2::selectMode(PageMode mode)
{
    const bool read = mode == PageMode::Read;
    const bool write = mode == PageMode::Write;
    const bool inventory = mode == PageMode::Inventory;
    ShowControls(this,
                 {kBankHeading, kReserveCheck, kEpcCheck, kTidCheck, kUserCheck, kStartHeading, kReserveStart,
                  kEpcStart, kTidStart, kUserStart, kWordsHeading, kReserveWords, kEpcWords, kTidWords, kUserWords},
                 read);
    if (read)
        for (const BankControls &bank : kBanks) {
            FindControl(this, bank.start)->setEnabled(false);
            FindControl(this, bank.words)->setEnabled(false);
        }
    ShowControls(this,
                 {kWriteBankHeading, kWriteBank, kWriteStartHeading, kWriteStart, kWriteWordsHeading, kWriteWords,
                  kWriteDataHeading, kWriteData},
                 write);
    ShowControls(this, {kOnce, kIntervalHeading, kInterval}, inventory);
    inventorySettings_->setVisible(inventory);

    ConfigureReportList(list_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection); // Ctrl+C copies several rows
    std::vector<ReportColumn> columns = TagListColumns(mode, session_.language());
    if (inventory)
        for (const ReportColumn &column : ReadDetailColumns(session_.language()))
            columns.push_back(column);
    columns.push_back(IdentityColumnHeading(session_.language()));
    SetReportColumns(list_, columns);
    columnFit_->start(columns, read ? -1 : kEpcDataColumn);
    resetTagTable();
    mode_ = mode;
    // Each switch to Inventory puts the interval back to its default. A run in progress keeps its
    // own period, because only OnStart() turns the interval into a timer.
    if (inventory) {
        interval_ = kDefaultIntervalIndex;
        bound_.show();
    }
}

// Lock shares the bank heading with Read and Write but shows the lock area and level below it. For
// Kill both access and lock are false, which leaves the password as the only field.
void CEPCGEN2::selectOperation(SingleTagOperation operation)
{
    const bool access = operation == SingleTagOperation::Read || operation == SingleTagOperation::Write;
    const bool lock = operation == SingleTagOperation::Lock;
    ShowControls(this, {kAccessBankHeading}, access || lock);
    ShowControls(
        this,
        {kAccessBank, kAccessStartHeading, kAccessStart, kAccessWordsHeading, kAccessWords, kDataHeading, kAccessData},
        access);
    ShowControls(this, {kLockArea, kLockLevelHeading, kLockLevel}, lock);
    ShowControls(this, {kPasswordHeading, kPassword}, true);
}

// Empties table_ but leaves the rows of list_ to the caller. Both have to start again from 0
// together, because enterSighting() uses the table's index as the row number.
void CEPCGEN2::resetTagTable()
{
    table_.clear();
    fullReported_ = false;
    tools_->cleared();
    emit tableCleared();
}

void CEPCGEN2::OnClear()
{
    list_->setRowCount(0);
    resetTagTable();
    elapsedBeforeMs_ = 0;
    runStartMs_ = clock_(); // a Clear during a run counts its seconds anew
    elapsedText_.clear();
    tagCountText_.clear();
    bound_.show();
}

// With keepTable, as OnLocate() uses it, the rows and counts stay and the elapsed time goes on
// from the earlier runs. Otherwise the list starts empty and the time at 0. In Write mode, data
// too short for the chosen words is refused before anything is cleared.
void CEPCGEN2::OnStart(bool keepTable)
{
    // Has to come before OnClear(), whose bound_.show() writes the members back into the controls:
    // entries not taken by then would be overwritten with older values.
    bound_.take();
    if (checkedMode() == PageMode::Write && !WriteDataCoversWords(latin1(writeData_), writeWords_)) {
        showWriteLengthMessage(session_);
        return;
    }
    const int intervalMs = IntervalMs(interval_);
    if (!keepTable)
        OnClear();
    const PageMode mode = checkedMode();
    const RunModeTraits &run = RunModeOf(mode);
    timers_.set(kSecondsTimer, kSecondMs);
    // Only Inventory follows the interval chosen on the page; Read and Write tick at a fixed
    // period.
    timers_.set(run.timerId, mode == PageMode::Inventory ? intervalMs : kReadWritePeriodMs);
    running_ = mode;
    runStartMs_ = clock_();
    run_.start();
    Control<QPushButton>(this, kStart)->setEnabled(false);
    Control<QPushButton>(this, kStop)->setEnabled(true);
    session_.log().append(run.start);
    tools_->runStarted();
}

void CEPCGEN2::OnStop()
{
    // A run stops in the mode it was started in, even if another mode radio was chosen since.
    const RunModeTraits &run = RunModeOf(running_.value_or(checkedMode()));
    timers_.kill(run.timerId);
    timers_.kill(kSecondsTimer);
    timers_.kill(kFetchTimer);
    run_.stop();
    // Adds this run's time to the total for a later start that keeps the table. Without a run the
    // time since runStartMs_ was idle and must not count.
    if (running_)
        elapsedBeforeMs_ += clock_() - runStartMs_;
    // Cleared after its last use above and before showConnection(), which enables Start only when
    // no run is recorded.
    running_.reset();
    Control<QPushButton>(this, kStop)->setEnabled(false);
    showConnection(); // Start again only with a reader to start
    tools_->runStopped();
    session_.log().append(run.stop);
}

// For callers that cannot tell whether a run is on. OnStop() called directly would write a stop
// line to the log even without one.
void CEPCGEN2::stopRun()
{
    if (running_)
        OnStop();
}

void CEPCGEN2::OnOnce()
{
    dropCycle(); // its records on the reader are about to be replaced
    // One cycle worked off within this call, outside run_, so it needs no timer. Its tags go
    // through the same handler as those of a run and add to the same rows and counts.
    InventoryCycle(session_, InventoryCycle::Inventory(session_), inventoryReads()).run();
}

// The two steps belong together: a fetch timer left alive would tick at once with no cycle to
// continue. The run's own timer is not touched, so a run goes on with its next tick.
void CEPCGEN2::dropCycle()
{
    run_.dropCycle();
    timers_.kill(kFetchTimer);
}

void CEPCGEN2::onTimer(int id)
{
    if (id == kSecondsTimer) {
        secondsTick();
        return;
    }
    // The fetch timer serves all three modes, so its id does not tell the mode; newCycle() noted
    // it in cycleMode_ when the cycle began.
    if (id == kFetchTimer) {
        runTick(cycleMode_);
        return;
    }
    if (run_.cycleUnderWay())
        return; // one slice per turn of the event loop: the fetch timer goes on with the cycle under way
    for (PageMode mode : {PageMode::Inventory, PageMode::Read, PageMode::Write})
        if (RunModeOf(mode).timerId == id)
            runTick(mode);
}

void CEPCGEN2::secondsTick()
{
    // Ticks come late or merged when the window is busy: counting them would run slow.
    const std::int64_t elapsedMs = elapsedBeforeMs_ + clock_() - runStartMs_;
    // Whole seconds, rounded down. With 12300 ms from earlier runs and 900 ms in this one, 13200 /
    // 1000 shows 13; the milliseconds kept between runs prevent each restart from losing a
    // fraction.
    setStoredLabel(kElapsed, elapsedText_, QString::number(elapsedMs / kSecondMs));
    tools_->secondTick();
}

// Gives the run one slice of time and sets the timers by its outcome. The function passed along
// builds a cycle only when run_ asks for one, so the controls are read at the start of a cycle and
// not at each slice.
void CEPCGEN2::runTick(PageMode mode)
{
    using Outcome = InventoryRun::Outcome;
    const Outcome outcome = run_.slice(kCycleSliceMs, [this, mode] { return newCycle(mode); }).outcome;
    if (outcome == Outcome::HeldOff)
        return;
    if (outcome == Outcome::UnderWay) {
        // A timer of 0 ms fires once the pending window events have been handled, so a long list
        // of records is fetched without freezing the page.
        timers_.set(kFetchTimer, 0); // the rest of the records as soon as the window has been served
        return;
    }
    timers_.kill(kFetchTimer);
    if (outcome == Outcome::Refused) { // the write data was shortened during the run
        // The run ends before the message goes up, so its timers cannot tick behind the message
        // and raise it again.
        OnStop();
        showWriteLengthMessage(session_);
    } else if (outcome == Outcome::ConnectionLost) {
        stopRun();
    }
}

// Builds the next cycle from the page as it stands. Only Write can give nothing, which makes run_
// report Refused. Inventory passes an empty third member, so no field count is logged for it.
std::optional<InventoryRun::NewCycle> CEPCGEN2::newCycle(PageMode mode)
{
    cycleMode_ = mode;
    switch (mode) {
    case PageMode::Read:
        return readCycle();
    case PageMode::Write:
        return writeCycle();
    case PageMode::Inventory:
        break;
    }
    return InventoryRun::NewCycle{InventoryCycle::Inventory(session_), inventoryReads(), {}};
}

// Also serves write cycles. The empty function means that a new row gets no bank texts.
InventoryCycle::ReadHandler CEPCGEN2::inventoryReads()
{
    return [this](const TagRead &read) { enterSighting(read, {}); };
}

std::function<void(int, int)> CEPCGEN2::fieldCountLogger(PageMode mode)
{
    return [this, mode](int seen, int accessed) {
        session_.log().append(FieldCountLine(mode, seen, accessed, session_.language()));
    };
}

InventoryRun::NewCycle CEPCGEN2::readCycle()
{
    // Taken anew for each cycle, so a change to the banks during a run applies from the next cycle
    // on.
    bound_.take();
    const int starts[4] = {reserveStart_, epcStart_, tidStart_, userStart_};
    const int words[4] = {reserveWords_, epcWords_, tidWords_, userWords_};
    std::array<BankRequest, 4> banks;
    for (int b = 0; b < 4; ++b)
        banks[b] = {Control<QCheckBox>(this, kBanks[b].check)->isChecked(), starts[b], words[b]};
    const RFID_ReadParams params = BuildReadParams(banks);
    // The handler holds its own copy of params because the cycle outlives this call, and its data
    // must be decoded with the banks it was read with, even if the page has changed since. The
    // inner function may capture by reference, as enterSighting() calls it before returning.
    return {InventoryCycle::MultiTagRead(session_, params),
            [this, params](const TagRead &read) { enterSighting(read, [&] { return ReadBankTexts(read, params); }); },
            fieldCountLogger(PageMode::Read)};
}

std::optional<InventoryRun::NewCycle> CEPCGEN2::writeCycle()
{
    bound_.take();
    // OnStart() made the same check, but the data can be edited while the run goes on, so it is
    // repeated for each cycle.
    if (!WriteDataCoversWords(latin1(writeData_), writeWords_))
        return std::nullopt; // nothing is sent
    const RFID_WriteParams params = BuildWriteParams(writeBank_, writeStart_, writeWords_, latin1(writeData_));
    return InventoryRun::NewCycle{InventoryCycle::MultiTagWrite(session_, params), inventoryReads(),
                                  fieldCountLogger(PageMode::Write)};
}

// Enters one tag report into the table and the list and passes it on as tagSighted. The bank texts
// come as a function so that the work of decoding them is done only for a tag that gets a new row.
void CEPCGEN2::enterSighting(const TagRead &read, const std::function<BankTexts()> &banksOfNewTag)
{
    const TagTable::Identity identity(read.epc);
    // Rows follow the list's current columns, also when the mode radio changed during a run.
    const TagTable::Sighting sighting = table_.record(identity, read.seenCount);
    // Only the Inventory layout has the read detail columns, so in the other modes a repeated
    // sighting must not fill them.
    const bool detailColumns = mode_ == PageMode::Inventory;
    switch (sighting.kind) {
    case TagTable::Sighting::Kind::Counted:
        SetReportCell(list_, sighting.index, CountColumn(mode_), QString::number(sighting.count));
        tools_->rowCounted(sighting.index, read, detailColumns);
        emit tagSighted(sighting.index, read);
        break;
    case TagTable::Sighting::Kind::Added: {
        const BankTexts banks = banksOfNewTag ? banksOfNewTag() : BankTexts{};
        const std::string identityHex = BytesToHex(identity.data(), static_cast<int>(identity.size()));
        // The index counts from 0 and the number shown from 1, so the first tag, at index 0, is
        // listed as 1.
        const int row = AppendReportRow(list_, TagRowCells(mode_, sighting.index + 1, identityHex, banks));
        tools_->rowAdded(row, identityHex, read, mode_);
        columnFit_->widenToFit(row);
        setStoredLabel(kTagCount, tagCountText_, QString::number(table_.size()));
        emit tagSighted(sighting.index, read);
        break;
    }
    case TagTable::Sighting::Kind::TableFull:
        // Logged once until resetTagTable() clears the flag; otherwise each further sighting of an
        // unlisted tag would add a line.
        if (!fullReported_)
            session_.log().append(kTableFull);
        fullReported_ = true;
        // Row -1 says that the tag has no row. The signal is still sent because a locate window
        // follows reads by their content and needs them even when the table is full.
        emit tagSighted(-1, read);
        break;
    case TagTable::Sighting::Kind::InvalidIdentity:
        break;
    }
}

void CEPCGEN2::OnExecute()
{
    // Checks the text in the control itself, so a password of the wrong length is turned down
    // before any member changes or anything is sent.
    if (!PasswordLengthValid(static_cast<int>(Control<QLineEdit>(this, kPassword)->text().size()))) {
        ShowMessage(QString::fromUtf8(kPasswordLengthMessage));
        return;
    }
    const std::optional<SingleTagOperation> operation = checkedOperation();
    if (!operation)
        return;
    bound_.take();
    const TagTarget &target = target_->target();
    // Asked after take(), so the question concerns the lock level now on the page. Answering no
    // ends here, with nothing sent to the reader.
    if (const auto question = IrreversibleQuestion(*operation, lockLevel_, target, session_.language()))
        if (!AskYesNo(this, QString::fromStdString(*question)))
            return;
    const SingleTagFields fields{accessBank_,         accessStart_, accessWords_, latin1(password_),
                                 latin1(accessData_), lockArea_,    lockLevel_};
    const SingleTagOutcome outcome = RunSingleTagOperation(session_, *operation, fields, target);
    // An outcome with a message box ends the operation: the data field stays as it was and no log
    // line is written.
    if (!outcome.messageBox.empty()) {
        ShowMessage(QString::fromStdString(outcome.messageBox));
        return;
    }
    if (outcome.dataRead) {
        // The data read goes into the field that Write sends from, so it can be edited and written
        // back. show() rewrites the other controls too, with the values taken above.
        accessData_ = QString::fromStdString(*outcome.dataRead);
        bound_.show();
    }
    if (outcome.log)
        session_.log().append(*outcome.log);
    if (outcome.dataRead)
        if (const std::optional<std::string> chip = ChipLogLine(fields, *outcome.dataRead, session_.language()))
            session_.log().append(*chip);
    if (outcome.targetLine)
        session_.log().append(*outcome.targetLine);
}

void CEPCGEN2::OnLocate()
{
    const TagTarget &target = target_->target();
    if (!target)
        return;
    // The window controls a run only through these three functions: whether one is on, start one,
    // stop it. They capture this page, which is the window's parent and so outlives it.
    LocateWindow::Run run{[this] { return running_.has_value(); },
                          [this] {
                              // A run to locate a tag needs Inventory mode. If that mode is
                              // already chosen, the switch is skipped, because selectMode() would
                              // empty the table that OnStart(true) is meant to keep.
                              if (checkedMode() != PageMode::Inventory) { // other columns: the list starts anew
                                  SetButtonChecked(Control<QRadioButton>(this, kInventoryRadio), true);
                                  selectMode(PageMode::Inventory);
                              }
                              OnStart(true);
                          },
                          [this] { stopRun(); }};
    auto *window = new LocateWindow(*target, session_, std::move(run), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The window is the context object of the connection, so Qt ends it when the window deletes
    // itself on closing, and no read reaches a window that is gone.
    connect(this, &CEPCGEN2::tagSighted, window, [window](int, const TagRead &read) { window->take(read); });
    window->show();
}

void CEPCGEN2::OnEncode()
{
    // The dialog is made at the first click and reused afterwards. A click while it is already
    // open brings it to the front instead of opening a second one.
    if (!encodeDialog_)
        encodeDialog_ = new EncodeDialog(
            session_.language(),
            [this](const std::string &epcHex, const AccessPassword &password) {
                dropCycle(); // its inventory replaces the records of a run's cycle on the reader
                return WriteEncodedEpc(session_, epcHex, password);
            },
            this);
    encodeDialog_->show();
    encodeDialog_->raise();
    encodeDialog_->activateWindow();
}
