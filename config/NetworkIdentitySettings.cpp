#include "config/NetworkIdentitySettings.h"

#include "config/CSystemConfig.h"
#include "core/DottedAddress.h"
#include "config/Outcome.h"
#include "config/PageControls.h"
#include "config/SystemConfigValues.h"
#include "core/FirmwareVersion.h"
#include "core/ParameterAccess.h"
#include "core/ParameterBlock.h"
#include "core/ReaderSession.h"
#include "ui/BoundValues.h"

using Page = CSystemConfig;
namespace PB = ParameterBlock;

namespace {
constexpr Outcome kNetworkQueriedOutcome{{"查询读写器网口参数成功!", "Query reader internet port parameter success"},
                                         {"查询读写器网口参数失败!", "Query reader interest port parameter failed"}};
constexpr Outcome kNetworkSetOutcome{{"设置读写器网口参数成功!", "Set reader internet port parameter success"},
                                     {"设置读写器网口参数失败!", "Set reader internet port parameter failed"}};
constexpr Outcome kIoSetOutcome{{"设置读写器设置可编程IO口成功!", "Set reader outport IO port success"},
                                {"设置读写器设置可编程IO口失败!", "Set reader outport IO port failed"}};
constexpr Outcome kIoQueriedOutcome{{"查询读写器设置可编程IO口成功!", "Query reader set outport IO port success"},
                                    {"查询读写器设置可编程IO口失败!", "Query reader set outport IO port failed"}};
constexpr Outcome kLedBuzzerSetOutcome{{"Set led and buzzer success", "Set led and buzzer success"},
                                       {"Set led and buzzer failed", "Set led and buzzer failed"}};
constexpr Outcome kLedBuzzerQueriedOutcome{{"Query led and buzzer success", "Query led and buzzer success"},
                                           {"Query led and buzzer failed", "Query led and buzzer failed"}};
constexpr Outcome kSerialQueriedOutcome{{"查询读写器序列号成功!", "Reader serial No query success!"},
                                        {"查询读写器序列号失败!", "Reader serial No query fail!"}};
constexpr Outcome kMacQueriedOutcome{{"查询读写器MAC地址成功!", "Reader MacAddr query success!"},
                                     {"查询读写器MAC地址失败!", "Reader MacAddr query fail!"}};
constexpr Outcome kStrategyQueriedOutcome{{"查询读写器载波抵消策略成功!", "Query reader single fast tag mode success"},
                                          {"查询读写器载波抵消策略失败!", "Query reader single fast tag mode failed"}};
constexpr MessagePair kInvalidAddress{"IP地址无效!", "Invalid IP address!"};
constexpr MessagePair kVersionIs{"读写器固件版本号为: ", "Reader version : "};
constexpr MessagePair kVersionFailed{"获取版本号失败!", "Get version number failed"};
constexpr MessagePair kSerialIs{"读写器序列号为: ", "Reader serial No.: "};
constexpr MessagePair kSerialFailed{"获取序列号号失败!", "Get serial No. fail!"};
constexpr MessagePair kSingleFastMode{"单卡快读模式", "single tag fast mode"};
constexpr MessagePair kMultiTagMode{"多卡模式", "multitag mode"};

// The port bytes always sent with the network parameters; the page shows no port.
constexpr unsigned char kNetworkPortBytes[2] = {0x00, 0x64};

bool readIdentity(ReaderSession &session, int address, PB::Identity &bytes)
{
    return ReadParameter(session, address, bytes.data(), PB::kIdentityLength);
}

void setAddressText(const QWidget *page, int id, bool ok, const AddressBytes &bytes)
{
    SetTextOf(page, id, ok ? QString::fromStdString(DottedText(bytes)) : QString());
}

AddressBytes addressOf(const QWidget *page, int id) { return DottedBytes(TextOf(page, id).toStdString()); }
} // namespace

NetworkIdentitySettings::NetworkIdentitySettings(ReaderSession &session, QWidget *page, BoundValues &bound,
                                                 SystemConfigValues &values)
    : session_(session), page_(page), bound_(bound), values_(values)
{
}

void NetworkIdentitySettings::NetworkQuery()
{
    AddressBytes ip{}, mask{}, gateway{};
    unsigned char port[2] = {};
    const bool ok = session_.succeeded(
        session_.library().Config_GetIntrnetAccess(session_.handles().serial, session_.handles().socket, ip.data(),
                                                   mask.data(), gateway.data(), port, kReaderAddress));
    setAddressText(page_, Page::kIpAddress, ok, ip);
    setAddressText(page_, Page::kMask, ok, mask);
    setAddressText(page_, Page::kGateway, ok, gateway);
    bound_.show();
    kNetworkQueriedOutcome.log(session_.log(), ok);
}

void NetworkIdentitySettings::NetworkSet()
{
    if (!bound_.take())
        return; // the operator was prompted
    const AddressBytes ip = addressOf(page_, Page::kIpAddress);
    const AddressBytes mask = addressOf(page_, Page::kMask);
    const AddressBytes gateway = addressOf(page_, Page::kGateway);
    // A blank or all-zero address would leave the reader unreachable on the network.
    if (ip == AddressBytes{} || mask == AddressBytes{} || gateway == AddressBytes{}) {
        session_.log().append(kInvalidAddress);
        return;
    }
    const bool ok = session_.succeeded(
        session_.library().Config_SetIntrnetAccess(session_.handles().serial, session_.handles().socket, ip.data(),
                                                   mask.data(), gateway.data(), kNetworkPortBytes, kReaderAddress));
    kNetworkSetOutcome.log(session_.log(), ok);
}

unsigned char NetworkIdentitySettings::selectedOutputPort() const
{
    if (IsChecked(page_, Page::kPortRelay))
        return 2;
    return IsChecked(page_, Page::kPortP2) ? 1 : 0;
}

void NetworkIdentitySettings::IoSet()
{
    const unsigned char level = IsChecked(page_, Page::kLevelLow) ? 0 : 1;
    const bool ok = session_.succeeded(session_.library().Config_SetOutPort(
        session_.handles().serial, session_.handles().socket, selectedOutputPort(), level, kReaderAddress));
    kIoSetOutcome.log(session_.log(), ok);
}

void NetworkIdentitySettings::IoQuery()
{
    unsigned char level = 0;
    const bool ok = session_.succeeded(session_.library().Config_GetInPort(
        session_.handles().serial, session_.handles().socket, selectedOutputPort(), &level, kReaderAddress));
    // The level byte counts whatever the result: it stays 0 unless the library wrote to it.
    if (level == 0 || level == 1)
        SetChecked(page_, level == 0 ? Page::kLevelLow : Page::kLevelHigh, true);
    kIoQueriedOutcome.log(session_.log(), ok);
}

void NetworkIdentitySettings::LedBuzzerSet()
{
    const PB::Byte byte = PB::EncodeLedBuzzer({IsChecked(page_, Page::kLed), IsChecked(page_, Page::kBuzzer)});
    kLedBuzzerSetOutcome.log(session_.log(), WriteParameterByte(session_, PB::kLedBuzzer, byte));
}

void NetworkIdentitySettings::LedBuzzerQuery()
{
    PB::Byte byte = 0;
    const bool ok = ReadParameterByte(session_, PB::kLedBuzzer, byte);
    const PB::LedBuzzer enables = ok ? PB::DecodeLedBuzzer(byte) : PB::LedBuzzer{};
    SetChecked(page_, Page::kLed, enables.led);
    SetChecked(page_, Page::kBuzzer, enables.buzzer);
    kLedBuzzerQueriedOutcome.log(session_.log(), ok);
}

void NetworkIdentitySettings::SerialMacQuery()
{
    const auto query = [this](int address, QString &text, const Outcome &outcome) {
        bound_.take();
        PB::Identity bytes{};
        const bool ok = readIdentity(session_, address, bytes);
        if (ok)
            text = QString::fromStdString(PB::IdentityText(bytes));
        outcome.log(session_.log(), ok);
        bound_.show();
    };
    if (IsChecked(page_, Page::kSerialSelect))
        query(PB::kSerialNumber, values_.serialText, kSerialQueriedOutcome);
    if (IsChecked(page_, Page::kMacSelect))
        query(PB::kMacAddress, values_.macText, kMacQueriedOutcome);
}

void NetworkIdentitySettings::ReportFirmwareVersion()
{
    unsigned char major = 0, minor = 0;
    if (session_.library().Config_GetLocatorVersion(session_.handles().serial, session_.handles().socket, &major,
                                                    &minor, kReaderAddress) != 0) {
        session_.log().append(kVersionFailed);
        return;
    }
    bound_.show();
    session_.log().append(session_.text(kVersionIs) + FirmwareVersionText(major, minor, FirmwareVersionStyle::Window));
}

void NetworkIdentitySettings::ReportSerialNumber()
{
    PB::Identity bytes{};
    if (!readIdentity(session_, PB::kSerialNumber, bytes)) {
        session_.log().append(kSerialFailed);
        return;
    }
    session_.log().append(kSerialIs.pick(session_.language()) + PB::IdentityText(bytes));
    bound_.show();
}

void NetworkIdentitySettings::ReportStrategy()
{
    unsigned char strategy = 0;
    const bool ok = session_.succeeded(session_.library().Config_GetSingleFastTagMode(
        session_.handles().serial, session_.handles().socket, &strategy, kReaderAddress));
    if (ok) {
        const bool singleFast = strategy == 0;
        SetChecked(page_, singleFast ? Page::kSingleFast : Page::kMultiTag, true);
        values_.strategyText =
            QString::fromStdString((singleFast ? kSingleFastMode : kMultiTagMode).pick(session_.language()));
        bound_.show();
    }
    kStrategyQueriedOutcome.log(session_.log(), ok);
}
