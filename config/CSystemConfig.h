#pragma once
#include <QWidget>
#include <memory>

#include "app/ui/BoundValues.h"
#include "app/ui/DialogTemplate.h"
#include "app/ui/WindowTimers.h"
#include "config/ReaderSettings.h"
#include "config/SystemConfigValues.h"
#include "config/WorkingMode.h"

class PeriodicTake;
class RadioSettings;

// Page of the main window's tab control (template 131): every reader setting
// the program can query or change. After each new connection it queries the
// reader's state once by itself.
class CSystemConfig : public QWidget {
    Q_OBJECT
public:
    explicit CSystemConfig(QWidget *parent = nullptr);
    ~CSystemConfig() override;

    // Timer 1 (100 ms): the connection query sequence, once per new connection.
    // Timer 2 (50 ms): Wiegand type and relay hold time follow their check boxes.
    // Timer 3 (50 ms): the trigger interval follows trigger mode; the periodic take.
    // Timer 4 (50 ms): the output level captions follow the chosen port.
    void onTimer(int id);
    WindowTimers &timers() { return timers_; }
    const SystemConfigValues &values() const { return values_; }

private:
    void bindValues();
    void connectCommands();
    void queryOnNewConnection();
    void runConnectionQueries();
    void followInterfaceChecks();
    void followWorkingMode();
    void captionOutputLevels();

    DialogTemplate template_;
    WindowTimers timers_;
    SystemConfigValues values_;
    BoundValues bound_;
    ReaderSettings reader_;
    WorkingModeSettings workingMode_;
    std::unique_ptr<RadioSettings> radio_;
    std::unique_ptr<PeriodicTake> periodicTake_;
    int connectionQueried_ = 0; // 1 once the query sequence has run for the open connection
};
