/*
 * Carries working-mode and output settings between the page's controls and ReaderSettings. Both
 * buttons run the mode step first, in the direction their caption gives, and then the output-data
 * step. Check boxes, lists and output-data fields are read and set directly. The trigger interval,
 * Wiegand position and relay hold time go through values_ instead, which bound_.take() must fill
 * before a choice is built and bound_.show() brings back to the page.
 */
#include "config/WorkingMode.h"

#include <QComboBox>

#include "config/CSystemConfig.h"
#include "config/PageControls.h"
#include "config/SystemConfigValues.h"
#include "ui/BoundValues.h"
#include "ui/DialogTemplate.h"

using Page = CSystemConfig;
namespace PB = ParameterBlock;

namespace {
// Command leaves the switch and shares the last return, so a value outside the enumerators also
// selects the command button.
int modeButton(PB::WorkingMode mode)
{
    switch (mode) {
    case PB::WorkingMode::Timing:
        return Page::kTimingMode;
    case PB::WorkingMode::Trigger:
        return Page::kTriggerMode;
    case PB::WorkingMode::Command:
        break;
    }
    return Page::kCommandMode;
}

QComboBox *list(const QWidget *page, int id) { return Control<QComboBox>(page, id); }

// A field read the way the page always has: like atoi, written as the low byte.
PB::Byte fieldByte(const QWidget *page, int id)
{
    // Values above 255 wrap instead of being refused: 300 gives 44.
    return PB::LowByte(PB::FieldInteger(TextOf(page, id).toStdString()));
}
} // namespace

// The page, the bound values and the values structure are not owned and must outlive this object.
WorkingModeSettings::WorkingModeSettings(ReaderSession &session, QWidget *page, BoundValues &bound,
                                         SystemConfigValues &values)
    : settings_(session), page_(page), bound_(bound), values_(values)
{
}

void WorkingModeSettings::WorkingModeSet()
{
    // A field that could not be taken prompts once and nothing is sent.
    if (!bound_.take())
        return;
    // A caption that names no direction skips the mode step only; the output data below is still
    // sent.
    if (const auto direction = DirectionFromCaption(ButtonText(page_, Page::kWorkingModeSet)))
        modeStep(*direction);
    settings_.setOutputData(outputDataChoice());
}

void WorkingModeSettings::WorkingModeQuery()
{
    if (const auto direction = DirectionFromCaption(ButtonText(page_, Page::kWorkingModeQuery)))
        modeStep(*direction);
    // Queried whatever the caption says, as only the mode step depends on it.
    showOutputData(settings_.queryOutputData());
}

void WorkingModeSettings::modeStep(StepDirection direction)
{
    // Taken before a query as well: show() below puts the whole of values_ back on the page, so a
    // value the reader does not give must first hold what the operator has entered.
    bound_.take();
    if (direction == StepDirection::Set)
        settings_.setWorkingMode(modeChoice());
    else
        showMode(settings_.queryWorkingMode());
    // Brings to the page what showMode has stored in values_.
    bound_.show();
}

WorkingModeChoice WorkingModeSettings::modeChoice() const
{
    WorkingModeChoice choice;
    // Trigger wins over Timing if both are checked; with neither checked the mode stays at the
    // default of WorkingModeChoice.
    if (IsChecked(page_, Page::kTriggerMode))
        choice.mode = PB::WorkingMode::Trigger;
    else if (IsChecked(page_, Page::kTimingMode))
        choice.mode = PB::WorkingMode::Timing;
    choice.triggerInterval = values_.triggerInterval;
    // The order must follow the members of the interfaces structure. They are plain flags, so a
    // swapped pair would still compile and switch the wrong outputs.
    choice.interfaces = {IsChecked(page_, Page::kRs485), IsChecked(page_, Page::kWiegand),
                         IsChecked(page_, Page::kRs232), IsChecked(page_, Page::kNetworkInterface),
                         IsChecked(page_, Page::kRelay)};
    // A list position, not a format code; it starts at -1, Qt's index for no selection.
    choice.wiegandPosition = values_.wiegandPosition;
    choice.relayHoldTime = values_.relayHoldTime;
    return choice;
}

// Each part of the reading is optional, so a step that failed leaves its controls alone while the
// others are still shown.
void WorkingModeSettings::showMode(const WorkingModeReading &reading)
{
    if (reading.mode)
        SetChecked(page_, modeButton(*reading.mode), true);
    // Stored only, not yet on the page: an interval of 10 stays 10 when none was read, and
    // modeStep shows the result.
    values_.triggerInterval = reading.triggerInterval.value_or(values_.triggerInterval);
    if (const auto &interfaces = reading.interfaces) {
        SetChecked(page_, Page::kRs485, interfaces->rs485);
        SetChecked(page_, Page::kWiegand, interfaces->wiegand);
        SetChecked(page_, Page::kRs232, interfaces->rs232);
        SetChecked(page_, Page::kNetworkInterface, interfaces->network);
        SetChecked(page_, Page::kRelay, interfaces->relay);
    }
    values_.wiegandPosition = reading.wiegandFormat.value_or(values_.wiegandPosition);
    values_.relayHoldTime = reading.relayHoldTime.value_or(values_.relayHoldTime);
}

OutputDataChoice WorkingModeSettings::outputDataChoice() const
{
    OutputDataChoice choice;
    choice.timeInterval = PB::EncodeTimeInterval(TextOf(page_, Page::kTimeInterval).toStdString());
    // 6C is tested first and wins if both are checked; with neither, tagType keeps its default.
    if (IsChecked(page_, Page::kTag6C))
        choice.tagType = PB::TagType::Iso6C;
    else if (IsChecked(page_, Page::kTag6B))
        choice.tagType = PB::TagType::Iso6B;
    // Both lists give positions, with -1 for an empty selection.
    choice.memoryPosition = list(page_, Page::kMemory)->currentIndex();
    choice.dataOutputPosition = list(page_, Page::kDataOutput)->currentIndex();
    choice.start = fieldByte(page_, Page::kStartAddress);
    choice.length = fieldByte(page_, Page::kLength);
    choice.filter = IsChecked(page_, Page::kFilter);
    choice.filterTime = fieldByte(page_, Page::kFilterTime);
    return choice;
}

void WorkingModeSettings::showOutputData(const OutputDataReading &reading)
{
    // What was not read keeps its control as it was; the Filter box is cleared by a failed read.
    if (reading.timeIntervalMs)
        SetTextOf(page_, Page::kTimeInterval, QString::number(*reading.timeIntervalMs));
    if (reading.tagType) {
        SetChecked(page_, Page::kTag6C, reading.tagType == PB::TagType::Iso6C);
        SetChecked(page_, Page::kTag6B, reading.tagType == PB::TagType::Iso6B);
    }
    if (reading.memoryPosition)
        list(page_, Page::kMemory)->setCurrentIndex(*reading.memoryPosition);
    if (reading.dataOutputPosition)
        list(page_, Page::kDataOutput)->setCurrentIndex(*reading.dataOutputPosition);
    // Leaves the field's text alone when there is no byte; otherwise shows it in decimal, so 0x10
    // appears as 16.
    const auto showByte = [this](int id, const std::optional<PB::Byte> &byte) {
        if (byte)
            SetTextOf(page_, id, QString::number(*byte));
    };
    showByte(Page::kStartAddress, reading.start);
    showByte(Page::kLength, reading.length);
    // A plain flag without a "not read" state, hence set unconditionally.
    SetChecked(page_, Page::kFilter, reading.filter);
    showByte(Page::kFilterTime, reading.filterTime);
}
