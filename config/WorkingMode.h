#pragma once
#include "config/StepDirection.h"
#include "core/ReaderSettings.h"

class BoundValues;
class ReaderSession;
class QWidget;
struct SystemConfigValues;

// Working mode and output settings of the System Config page. Set (1014) and
// Query (1212) each run their steps in a fixed order: working mode (with the
// trigger interval) and output interfaces (with the Wiegand format and the relay
// hold time), in the direction the button's caption names, then the silent
// output-data step: time interval, tag type and output data. ReaderSettings
// makes the calls and logs; this turns the controls into its values and shows
// what it read.
class WorkingModeSettings {
public:
    WorkingModeSettings(ReaderSession &session, QWidget *page, BoundValues &bound, SystemConfigValues &values);

    void WorkingModeSet();
    void WorkingModeQuery();

private:
    void modeStep(StepDirection direction);
    WorkingModeChoice modeChoice() const;
    void showMode(const WorkingModeReading &reading);
    OutputDataChoice outputDataChoice() const;
    void showOutputData(const OutputDataReading &reading);

    ReaderSettings settings_;
    QWidget *page_;
    BoundValues &bound_;
    SystemConfigValues &values_;
};
