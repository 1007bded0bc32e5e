/*
 * Moves the network, output level, LED and buzzer settings and the reader's identity between the
 * page and the reader. Set commands collect control states and pass them to settings_; queries put
 * the answer into the controls directly, or into values_ followed by bound_.show() where the field
 * is bound. Because show() writes the stored values back into the controls, a query that should
 * keep unsaved typing has to call take() first. The Report functions serve the connection query
 * and write mainly to the log.
 */
#include "config/NetworkIdentitySettings.h"

#include "config/CSystemConfig.h"
#include "config/PageControls.h"
#include "config/SystemConfigValues.h"
#include "core/DottedAddress.h"
#include "core/FirmwareVersion.h"
#include "core/Outcome.h"
#include "core/ParameterAccess.h"
#include "core/ParameterBlock.h"
#include "core/ReaderSession.h"
#include "ui/BoundValues.h"

using Page = CSystemConfig;
namespace PB = ParameterBlock;

namespace {
constexpr Outcome kSerialQueriedOutcome{{"查询读写器序列号成功!", "Reader serial No query success!"},
                                        {"查询读写器序列号失败!", "Reader serial No query fail!"}};
constexpr Outcome kMacQueriedOutcome{{"查询读写器MAC地址成功!", "Reader MacAddr query success!"},
                                     {"查询读写器MAC地址失败!", "Reader MacAddr query fail!"}};
constexpr MessagePair kVersionIs{"读写器固件版本号为: ", "Reader version : "};
constexpr MessagePair kVersionFailed{"获取版本号失败!", "Get version number failed"};
constexpr MessagePair kSerialIs{"读写器序列号为: ", "Reader serial No.: "};
constexpr MessagePair kSerialFailed{"获取序列号号失败!", "Get serial No. fail!"};
constexpr MessagePair kSingleFastMode{"单卡快读模式", "single tag fast mode"};
constexpr MessagePair kMultiTagMode{"多卡模式", "multitag mode"};

// The serial number and the MAC address are blocks of the same length and differ only in their
// address, so both queries share this read.
bool readIdentity(ReaderSession &session, int address, PB::Identity &bytes)
{
    return ReadParameter(session, address, bytes.data(), PB::kIdentityLength);
}

AddressBytes addressOf(const QWidget *page, int id) { return DottedBytes(TextOf(page, id).toStdString()); }
} // namespace

NetworkIdentitySettings::NetworkIdentitySettings(ReaderSession &session, QWidget *page, BoundValues &bound,
                                                 SystemConfigValues &values)
    : session_(session), settings_(session), page_(page), bound_(bound), values_(values)
{
}

void NetworkIdentitySettings::NetworkQuery()
{
    const std::optional<NetworkAddresses> addresses = settings_.queryNetwork();
    // A failed query empties all three address fields, so addresses from an earlier query do not
    // remain on display as if they were current. The fields are written directly because
    // bindValues does not bind them.
    const auto show = [&](int id, AddressBytes NetworkAddresses::*address) {
        SetTextOf(page_, id, addresses ? QString::fromStdString(DottedText((*addresses).*address)) : QString());
    };
    show(Page::kIpAddress, &NetworkAddresses::ip);
    show(Page::kMask, &NetworkAddresses::mask);
    show(Page::kGateway, &NetworkAddresses::gateway);
    bound_.show();
}

void NetworkIdentitySettings::NetworkSet()
{
    // The addresses are read straight from the controls below; the take acts as a gate, so a bound
    // field that is refused stops the write as well.
    if (!bound_.take())
        return; // the operator was prompted
    settings_.setNetwork(
        {addressOf(page_, Page::kIpAddress), addressOf(page_, Page::kMask), addressOf(page_, Page::kGateway)});
}

// Returns the port number the reader calls expect: 2 for the relay, 1 for P2, and 0 for P1 or when
// no port is checked. The relay is tested first.
unsigned char NetworkIdentitySettings::selectedOutputPort() const
{
    if (IsChecked(page_, Page::kPortRelay))
        return 2;
    return IsChecked(page_, Page::kPortP2) ? 1 : 0;
}

void NetworkIdentitySettings::IoSet()
{
    // Level 0 is sent only when the Low button is checked; otherwise it is 1. Relay with Low
    // checked becomes setOutputLevel(2, 0).
    settings_.setOutputLevel(selectedOutputPort(), IsChecked(page_, Page::kLevelLow) ? 0 : 1);
}

void NetworkIdentitySettings::IoQuery()
{
    // Asks about the currently chosen port only. An answer other than 0 or 1 leaves both level
    // buttons as they were.
    const unsigned char level = settings_.queryOutputLevel(selectedOutputPort());
    if (level == 0 || level == 1)
        SetChecked(page_, level == 0 ? Page::kLevelLow : Page::kLevelHigh, true);
}

void NetworkIdentitySettings::LedBuzzerSet()
{
    settings_.setLedBuzzer({IsChecked(page_, Page::kLed), IsChecked(page_, Page::kBuzzer)});
}

void NetworkIdentitySettings::LedBuzzerQuery()
{
    const PB::LedBuzzer enables = settings_.queryLedBuzzer();
    SetChecked(page_, Page::kLed, enables.led);
    SetChecked(page_, Page::kBuzzer, enables.buzzer);
}

void NetworkIdentitySettings::SerialMacQuery()
{
    const auto query = [this](int address, QString &text, const Outcome &outcome) {
        // Saves what the operator has typed into values_ before show() rewrites the bound fields.
        // The result is ignored on purpose of the flow here: a refused take does not stop the
        // identity read.
        bound_.take();
        PB::Identity bytes{};
        const bool ok = readIdentity(session_, address, bytes);
        if (ok)
            text = QString::fromStdString(PB::IdentityText(bytes));
        outcome.log(session_.log(), ok);
        bound_.show();
    };
    // The two check boxes are independent: with both checked the serial number is read first and
    // then the MAC address, and with neither nothing is sent. A failed read keeps the previous
    // text.
    if (IsChecked(page_, Page::kSerialSelect))
        query(PB::kSerialNumber, values_.serialText, kSerialQueriedOutcome);
    if (IsChecked(page_, Page::kMacSelect))
        query(PB::kMacAddress, values_.macText, kMacQueriedOutcome);
}

void NetworkIdentitySettings::ReportFirmwareVersion()
{
    unsigned char major = 0, minor = 0;
    // This goes to the library directly, where 0 means success; any other result is logged as a
    // failure.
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
    // The number goes to the log only. values_.serialText is not changed, so the show() below does
    // not put it into the serial number field.
    session_.log().append(kSerialIs.pick(session_.language()) + PB::IdentityText(bytes));
    bound_.show();
}

void NetworkIdentitySettings::ReportStrategy()
{
    const std::optional<bool> singleFast = settings_.querySingleFastTagMode();
    // Tests whether there is an answer, not which mode it is: an optional holding false passes and
    // selects the multi-tag mode below.
    if (!singleFast)
        return;
    SetChecked(page_, *singleFast ? Page::kSingleFast : Page::kMultiTag, true);
    values_.strategyText =
        QString::fromStdString((*singleFast ? kSingleFastMode : kMultiTagMode).pick(session_.language()));
    bound_.show();
}
