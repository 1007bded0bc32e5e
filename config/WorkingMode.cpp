#include "config/WorkingMode.h"

#include "core/ParameterAccess.h"
#include "core/ParameterBlock.h"
#include "core/ReaderSession.h"
#include "ui/BoundValues.h"
#include "config/CSystemConfig.h"
#include "config/Outcome.h"
#include "config/PageControls.h"
#include "config/SystemConfigValues.h"

using Page = CSystemConfig;
namespace PB = ParameterBlock;

struct WorkingModeSettings::BoundByteSetting {
    int address;
    int SystemConfigValues::*value;
    Outcome set;
    Outcome query;
    // Settings in whole seconds refuse what the byte cannot hold; the others have no check.
    std::optional<MessagePair> zeroRefused;
    std::optional<MessagePair> outOfRangeRefused;
};

namespace {
constexpr Outcome kWorkingModeSetOutcome{{"工作模式设置成功!", "Work model set success!"},
                                         {"工作模式设置失败!", "Work model set fail!"}};
constexpr Outcome kWorkingModeQueriedOutcome{{"查询工作模式成功!", "Work model query success!"},
                                             {"查询工作模式失败!", "Work model query fail!"}};
constexpr Outcome kInterfacesSetOutcome{{"设置输出接口成功!", "OutInterface set success!"},
                                        {"设置输出接口失败!", "OutInterface set fail!"}};
constexpr Outcome kInterfacesQueriedOutcome{{"查询输出接口成功!", "OutInterface query success!"},
                                            {"查询输出接口失败!", "OutInterface query fail!"}};

const WorkingModeSettings::BoundByteSetting kTriggerIntervalSetting{
    PB::kTriggerInterval,
    &SystemConfigValues::triggerInterval,
    {{"设置触发时间成功!", "Trigger time set success!"}, {"设置触发时间失败!", "Trigger time set fail!"}},
    {{"查询触发时间成功!", "Trigger time query success!"}, {"查询触发时间失败!", "Trigger time query fail!"}},
    MessagePair{"触发时间不能为空或者0!", "Trigger time doesn't null or zero!"},
    MessagePair{"触发时间超出范围(1-255)!", "Trigger time out of range (1-255)!"}};

const WorkingModeSettings::BoundByteSetting kWiegandFormatSetting{
    PB::kWiegandFormat,
    &SystemConfigValues::wiegandPosition,
    {{"设置韦根类型成功!", "Weigen style set success!"}, {"设置韦根类型失败!", "Weigen style set fail!"}},
    {{"查询韦根类型成功!", "Weigen style query success!"}, {"查询韦根类型失败!", "Weigen style query fail!"}},
    std::nullopt,
    std::nullopt};

const WorkingModeSettings::BoundByteSetting kRelayHoldTimeSetting{
    PB::kRelayHoldTime,
    &SystemConfigValues::relayHoldTime,
    {{"设置继电器保持时间成功!", "Relay delaytime set success!"},
     {"设置继电器保持时间失败!", "Relay delaytime set fail!"}},
    {{"查询继电器保持时间成功!", "Relay delaytime query success!"},
     {"查询继电器保持时间失败!", "Relay delaytime query fail!"}},
    MessagePair{"继电器保持时间不能为空或者0!", "Relay delaytime doesn't null or zero!"},
    MessagePair{"继电器保持时间超出范围(1-255)!", "Relay delaytime out of range (1-255)!"}};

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
} // namespace

WorkingModeSettings::WorkingModeSettings(ReaderSession &session, QWidget *page, BoundValues &bound, SystemConfigValues &values)
    : session_(session), page_(page), bound_(bound), values_(values), outputData_(session, page)
{
}

void WorkingModeSettings::WorkingModeSet()
{
    // Every step takes the bound values; a field that could not be taken prompts once and nothing is sent.
    if (!bound_.take())
        return;
    if (const auto direction = DirectionFromCaption(ButtonText(page_, Page::kWorkingModeSet))) {
        workingModeStep(*direction);
        interfaceStep(*direction);
    }
    outputData_.Set();
}

void WorkingModeSettings::WorkingModeQuery()
{
    if (const auto direction = DirectionFromCaption(ButtonText(page_, Page::kWorkingModeQuery))) {
        workingModeStep(*direction);
        interfaceStep(*direction);
    }
    outputData_.Query();
}

void WorkingModeSettings::workingModeStep(StepDirection direction)
{
    if (direction == StepDirection::Set) {
        bound_.take();
        PB::WorkingMode mode = PB::WorkingMode::Command;
        if (IsChecked(page_, Page::kTriggerMode))
            mode = PB::WorkingMode::Trigger;
        else if (IsChecked(page_, Page::kTimingMode))
            mode = PB::WorkingMode::Timing;
        const PB::Byte byte = PB::EncodeWorkingMode(mode);
        const bool ok = WriteParameterByte(session_, PB::kWorkingMode, byte);
        if (ok && PB::TriggerIntervalFollows(byte))
            boundByteStep(direction, kTriggerIntervalSetting);
        kWorkingModeSetOutcome.log(session_.log(), ok);
        return;
    }
    PB::Byte byte = 0;
    const bool ok = ReadParameterByte(session_, PB::kWorkingMode, byte);
    if (ok) {
        SetChecked(page_, modeButton(PB::DecodeWorkingMode(byte)), true);
        if (PB::TriggerIntervalFollows(byte))
            boundByteStep(direction, kTriggerIntervalSetting);
    }
    kWorkingModeQueriedOutcome.log(session_.log(), ok);
}

void WorkingModeSettings::interfaceStep(StepDirection direction)
{
    bound_.take();
    PB::Byte byte = 0;
    if (direction == StepDirection::Set) {
        byte = PB::EncodeInterfaces({IsChecked(page_, Page::kRs485), IsChecked(page_, Page::kWiegand),
                                     IsChecked(page_, Page::kRs232), IsChecked(page_, Page::kNetworkInterface),
                                     IsChecked(page_, Page::kRelay)});
        kInterfacesSetOutcome.log(session_.log(), WriteParameterByte(session_, PB::kOutputInterfaces, byte));
    } else {
        const bool ok = ReadParameterByte(session_, PB::kOutputInterfaces, byte);
        kInterfacesQueriedOutcome.log(session_.log(), ok);
        if (!ok)
            return;
        const PB::OutputInterfaces interfaces = PB::DecodeInterfaces(byte);
        SetChecked(page_, Page::kRs485, interfaces.rs485);
        SetChecked(page_, Page::kWiegand, interfaces.wiegand);
        SetChecked(page_, Page::kRs232, interfaces.rs232);
        SetChecked(page_, Page::kNetworkInterface, interfaces.network);
        SetChecked(page_, Page::kRelay, interfaces.relay);
    }
    // Set: each follows its ticked box, whatever the write's result. Query: each follows its bit read.
    if (PB::WiegandFormatFollows(byte))
        boundByteStep(direction, kWiegandFormatSetting);
    if (PB::RelayHoldTimeFollows(byte))
        boundByteStep(direction, kRelayHoldTimeSetting);
}

void WorkingModeSettings::boundByteStep(StepDirection direction, const BoundByteSetting &setting)
{
    bound_.take();
    int &value = values_.*setting.value;
    if (direction == StepDirection::Query) {
        PB::Byte byte = 0;
        const bool ok = ReadParameterByte(session_, setting.address, byte);
        if (ok)
            value = byte;
        setting.query.log(session_.log(), ok);
    } else if (const PB::SecondsCheck check = PB::CheckSeconds(value);
               setting.zeroRefused && check == PB::SecondsCheck::Zero) {
        session_.log().append(*setting.zeroRefused);
    } else if (setting.outOfRangeRefused && check == PB::SecondsCheck::OutOfRange) {
        session_.log().append(*setting.outOfRangeRefused);
    } else {
        setting.set.log(session_.log(), WriteParameterByte(session_, setting.address, PB::LowByte(value)));
    }
    bound_.show();
}
