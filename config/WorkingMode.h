#pragma once
#include "config/OutputDataSettings.h"
#include "config/StepDirection.h"

class BoundValues;
class ReaderSession;
class QWidget;
struct SystemConfigValues;

// Working mode and output settings of the System Config page. Set (1014) and
// Query (1212) each run five steps in a fixed order: working mode (with the
// trigger interval), output interfaces (with the Wiegand format and the relay
// hold time), then the silent time-interval, tag-type and output-data steps.
class WorkingModeSettings {
public:
    WorkingModeSettings(ReaderSession &session, QWidget *page, BoundValues &bound, SystemConfigValues &values);

    void WorkingModeSet();
    void WorkingModeQuery();

    struct BoundByteSetting;

private:
    void workingModeStep(StepDirection direction);
    void interfaceStep(StepDirection direction);
    // The trigger interval, Wiegand format and relay hold time: one bound value, one byte.
    void boundByteStep(StepDirection direction, const BoundByteSetting &setting);

    ReaderSession &session_;
    QWidget *page_;
    BoundValues &bound_;
    SystemConfigValues &values_;
    OutputDataSettings outputData_;
};
