#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/InventoryRun.h"
#include "ui/BoundValues.h"
#include "ui/DialogTemplate.h"
#include "ui/WindowTimers.h"
#include "gen2/ColumnFit.h"
#include "gen2/MultiTagRun.h"
#include "gen2/SingleTagOperation.h"
#include "gen2/TagList.h"
#include "gen2/TagRate.h"
#include "gen2/TagReadDetails.h"
#include "gen2/TagTable.h"

class EncodeDialog;
class InventorySettingsGroup;
class QTableWidget;
class TagListTools;
class TagTargetControls;

// The EPC GEN2 page of the main window's tab control (template 133): multi-tag
// inventory, read and write runs over a live table of distinct tags, and
// single-tag read, write, lock and kill.
class CEPCGEN2 : public QWidget {
    Q_OBJECT
public:
    enum ControlId : int {
        kInventoryRadio = 1110,
        kReadRadio = 1111,
        kWriteRadio = 1112,
        kBankHeading = 1125,
        kReserveCheck = 1113,
        kEpcCheck = 1114,
        kTidCheck = 1116,
        kUserCheck = 1115,
        kStartHeading = 1126,
        kReserveStart = 1117,
        kEpcStart = 1118,
        kTidStart = 1119,
        kUserStart = 1120,
        kWordsHeading = 1127,
        kReserveWords = 1121,
        kEpcWords = 1122,
        kTidWords = 1123,
        kUserWords = 1124,
        kWriteBankHeading = 1128,
        kWriteBank = 1012,
        kWriteStartHeading = 1129,
        kWriteStart = 1088,
        kWriteWordsHeading = 1130,
        kWriteWords = 1091,
        kWriteDataHeading = 1131,
        kWriteData = 1096,
        kStart = 1136,
        kStop = 1140,
        kOnce = 1015,
        kTagList = 1138,
        kElapsed = 1172,
        kTagCount = 1173,
        kIntervalHeading = 1175,
        kInterval = 1174,
        kClear = 1141,
        kSingleTagGroup = 1194,
        kSecRead = 1080,
        kSecWrite = 1081,
        kSecLock = 1082,
        kKill = 1083,
        kAccessBankHeading = 1152,
        kAccessBank = 1009,
        kLockArea = 1159,
        kAccessStartHeading = 1151,
        kAccessStart = 1149,
        kAccessWordsHeading = 1153,
        kAccessWords = 1150,
        kLockLevelHeading = 1155,
        kLockLevel = 1156,
        kPasswordHeading = 1154,
        kPassword = 1006,
        kDataHeading = 1107,
        kAccessData = 1076,
        kExecute = 1078
    };

    // clock: the run's elapsed seconds and its rate are measured on it, not counted in timer ticks.
    explicit CEPCGEN2(ReaderSession &session, QWidget *parent = nullptr, MonotonicMs clock = SteadyMs);

    // Start, Once, Locate, EXECUTE and Encode talk to the reader: enabled only while the session is
    // connected. The main window calls this whenever the connection changes.
    void showConnection();

    // Button actions.
    // keepTable: Locate's run goes on with the rows the operator aims from.
    void OnStart(bool keepTable = false);
    void OnStop();
    // Ends a running multi-tag run as Stop does (the connection went away); nothing when none runs.
    void stopRun();
    void OnOnce();
    void OnClear();
    void OnExecute();
    // Opens the Locate window for the target, which keeps an inventory run going while it is open.
    void OnLocate();
    // Opens the Encode dialog (one per page), which writes a GS1 EPC into the one tag in the field.
    void OnEncode();
    // Radio actions.
    void selectMode(PageMode mode);
    void selectOperation(SingleTagOperation operation);

    // Every tick of the page's timers lands here; tests call it directly.
    void onTimer(int id);
    const WindowTimers &timers() const { return timers_; }

    std::optional<PageMode> runningMode() const { return running_; }
    const TagTable &tagTable() const { return table_; }
    TagListTools &listTools() const { return *tools_; }
    TagTargetControls &targetControls() const { return *target_; }
    // The group of Gen2 inventory settings, shown with the Inventory radio; the main window tells it of connections.
    InventorySettingsGroup &inventorySettings() const { return *inventorySettings_; }
    EncodeDialog *encodeDialog() const { return encodeDialog_; } // once Encode was opened

signals:
    // Every read of a run or of Once that the table took in (tagIndex -1 when the table was full).
    void tagSighted(int tagIndex, const TagRead &read);
    void tableCleared();

private:
    void bindValues();
    void connectControls();
    void setStoredLabel(int id, QString &stored, const QString &text);
    PageMode checkedMode() const;
    std::optional<SingleTagOperation> checkedOperation() const;

    // A slice of the run's cycle under way, or of a new one of this mode.
    void runTick(PageMode mode);
    std::optional<InventoryRun::NewCycle> newCycle(PageMode mode);
    InventoryCycle::ReadHandler inventoryReads();
    std::function<void(int seen, int accessed)> fieldCountLogger(PageMode mode);
    InventoryRun::NewCycle readCycle();
    std::optional<InventoryRun::NewCycle> writeCycle(); // nothing when the data does not cover the words
    void dropCycle();
    void enterSighting(const TagRead &read, const std::function<BankTexts()> &banksOfNewTag);
    void resetTagTable();
    void secondsTick();

    ReaderSession &session_;
    DialogTemplate template_;
    WindowTimers timers_;
    BoundValues bound_;
    QTableWidget *list_ = nullptr;
    TagListTools *tools_ = nullptr;
    TagTargetControls *target_ = nullptr;
    InventorySettingsGroup *inventorySettings_ = nullptr;
    EncodeDialog *encodeDialog_ = nullptr;
    ColumnFit *columnFit_ = nullptr;

    // Bound values, in the order of the page's fields.
    int reserveStart_ = -1, epcStart_ = -1, tidStart_ = -1, userStart_ = -1;
    int reserveWords_ = -1, epcWords_ = -1, tidWords_ = -1, userWords_ = -1;
    int writeBank_ = -1, writeStart_ = -1, writeWords_ = -1;
    QString writeData_;
    int interval_ = -1;
    QString elapsedText_, tagCountText_;
    int accessBank_ = -1, accessStart_ = -1, accessWords_ = -1;
    QString password_;
    int lockArea_ = -1, lockLevel_ = -1;
    QString accessData_;

    PageMode mode_ = PageMode::Inventory;
    std::optional<PageMode> running_; // the mode a run was started in, whatever radio is checked now
    TagTable table_;
    bool fullReported_ = false;
    MonotonicMs clock_;
    std::int64_t elapsedBeforeMs_ = 0; // of the runs since Clear before the current one (Locate keeps the table)
    std::int64_t runStartMs_ = 0;
    InventoryRun run_{session_};
    PageMode cycleMode_ = PageMode::Inventory; // of the run's cycle under way
};
