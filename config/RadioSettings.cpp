#include "config/RadioSettings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>

#include "core/ReaderSession.h"
#include "core/Language.h"
#include "ui/BoundValues.h"
#include "ui/Controls.h"
#include "ui/DialogTemplate.h"
#include "ui/MessageBox.h"
#include "config/CFreqPoints.h"
#include "config/CSystemConfig.h"
#include "core/FreqPoints.h"
#include "core/RfPower.h"

using Page = CSystemConfig;

namespace {

const MessagePair kAntennaQueryFailed{"天线工作状态查询失败!", "Antenna work state query failed"};
const MessagePair kAntennaQuerySucceeded{"天线工作状态查询成功!", "Antenna work state query success"};
const MessagePair kAntennaSetSucceeded{"天线工作状态设置成功!", "Antenna work state set success"};
const MessagePair kAntennaSetFailed{"天线工作状态设置失败!", "Antenna work state set failed"};
const MessagePair kAntennasBeyondPage{"此页只设置天线 1-4，读写器的天线 5-8 保持原状",
                                      "This page sets antennas 1-4; the reader's antennas 5-8 keep their setting"};
constexpr int kPagePorts = 0x0F;
const MessagePair kPowerQuerySucceeded{"天线功率查询成功!", "Antenna power query success"};
const MessagePair kPowerQueryFailed{"天线功率查询失败!", "Antenna power query failed"};
const MessagePair kPowerSetSucceeded{"天线功率设置成功!", "Antenna power set success"};
const MessagePair kPowerSetFailed{"天线功率设置失败!", "Antenna power set failed"};
const MessagePair kFrequencyQueryFailed{"天线频率查询失败!", "Antenna frequency query failed"};
const MessagePair kFrequencyQuerySucceeded{"天线频率查询成功!", "Antenna frequency query success"};
const MessagePair kFrequencySetSucceeded{"天线频率率设置成功!", "Antenna frequency set success"};
const MessagePair kFrequencySetFailed{"天线频率设置失败!", "Antenna frequency set failed"};
const MessagePair kSelectAFrequencyPoint{"请至少选择一个频点!", "Select at least one frequency point!"};
const MessagePair kResetSucceeded{"读写器复位成功!", "Reset reader success"};
const MessagePair kResetFailed{"读写器复位失败!", "Reset reader failed"};


} // namespace

RadioSettings::RadioSettings(ReaderSession &session, QWidget *page, BoundValues &bound, std::array<QString, 4> &rfPowerTexts)
    : session_(session), page_(page), bound_(bound), rfPowerTexts_(rfPowerTexts)
{
}

void RadioSettings::AntennaQuery()
{
    int enableMask = 0;
    int statusMask = 0;
    if (!session_.succeeded(session_.library().Config_GetAntenna(session_.handles().serial, session_.handles().socket, &enableMask, &statusMask,
                                                     kReaderAddress))) {
        session_.log().append(kAntennaQueryFailed);
        return;
    }
    for (int port = 0; port < 4; ++port) {
        Control<QAbstractButton>(page_, Page::kAntennas[port])->setChecked(enableMask >> port & 1);
        const bool active = statusMask >> port & 1;
        Control<QLabel>(page_, Page::kLamps[port])->setPixmap(QPixmap(active ? kActiveLampImage : kInactiveLampImage));
    }
    session_.log().append(kAntennaQuerySucceeded);
    enabledBeyondPage_ = enableMask & 0xFF & ~kPagePorts;
    if ((enableMask | statusMask) & 0xFF & ~kPagePorts)
        session_.log().append(kAntennasBeyondPage);
}

void RadioSettings::AntennaSet()
{
    int enableMask = enabledBeyondPage_;
    for (int port = 0; port < 4; ++port)
        if (Control<QAbstractButton>(page_, Page::kAntennas[port])->isChecked())
            enableMask |= 1 << port;
    const bool ok =
        session_.succeeded(session_.library().Config_SetAntenna(session_.handles().serial, session_.handles().socket, enableMask, kReaderAddress));
    session_.log().append(ok ? kAntennaSetSucceeded : kAntennaSetFailed);
}

void RadioSettings::RfPowerQuery()
{
    unsigned char power[4] = {};
    if (!session_.succeeded(session_.library().Config_GetRfPower(session_.handles().serial, session_.handles().socket, power, kReaderAddress))) {
        session_.log().append(kPowerQueryFailed);
        return;
    }
    for (int port = 0; port < 4; ++port)
        rfPowerTexts_[port] = QString::number(power[port]);
    bound_.show();
    session_.log().append(kPowerQuerySucceeded);
}

void RadioSettings::RfPowerSet()
{
    if (!bound_.take())
        return; // the operator was prompted; the stored powers may be stale
    unsigned char power[4];
    for (int port = 0; port < 4; ++port)
        power[port] = RfPowerFromText(rfPowerTexts_[port]);
    const bool ok =
        session_.succeeded(session_.library().Config_SetRfPower(session_.handles().serial, session_.handles().socket, power, kReaderAddress));
    session_.log().append(ok ? kPowerSetSucceeded : kPowerSetFailed);
}

void RadioSettings::FrequencyQuery()
{
    if (!session_.succeeded(session_.library().Config_GetFreqPoint(session_.handles().serial, session_.handles().socket, &session_.readerFreqPoints.count,
                                                       session_.readerFreqPoints.entries.data(), kReaderAddress))) {
        session_.log().append(kFrequencyQueryFailed);
        return;
    }
    const auto radio = [this](int id) { return Control<QAbstractButton>(page_, id); };
    if (session_.readerFreqPoints.count == 0) {
        // An unknown region code leaves every button clear.
        SetButtonChecked(radio(Page::kFrequencyOthers), false);
        for (int region = 0; region < 3; ++region)
            SetButtonChecked(radio(Page::kRegions[region]), session_.readerFreqPoints.entries[0] == region);
    } else if (session_.readerFreqPoints.count > 0) {
        for (int id : Page::kRegions)
            SetButtonChecked(radio(id), false);
        SetButtonChecked(radio(Page::kFrequencyOthers), true);
    }
    // Set sends the reader's own list back until the operator chooses otherwise.
    session_.freqPointSelection = session_.readerFreqPoints;
    session_.freqPointSelection.count = UsableCount(session_.readerFreqPoints);
    session_.log().append(kFrequencyQuerySucceeded);
}

void RadioSettings::FrequencySet()
{
    bool regionChosen = false;
    for (int region = 0; region < 3 && !regionChosen; ++region)
        if (Control<QAbstractButton>(page_, Page::kRegions[region])->isChecked()) {
            session_.freqPointSelection.count = 0;
            session_.freqPointSelection.entries[0] = region;
            regionChosen = true;
        }
    // Otherwise the points of the last Add, or of the last query, are sent. With "Others" chosen,
    // a selection without points would silently switch the reader to a region.
    if (!regionChosen && Control<QAbstractButton>(page_, Page::kFrequencyOthers)->isChecked() &&
        UsableCount(session_.freqPointSelection) == 0) {
        ShowMessage(QString::fromStdString(kSelectAFrequencyPoint.pick(session_.language())));
        return;
    }
    const bool ok =
        session_.succeeded(session_.library().Config_SetFreqPoint(session_.handles().serial, session_.handles().socket, session_.freqPointSelection.count,
                                                      session_.freqPointSelection.entries.data(), kReaderAddress));
    bound_.show();
    session_.log().append(ok ? kFrequencySetSucceeded : kFrequencySetFailed);
}

void RadioSettings::OpenFrequencyPoints()
{
    auto *dialog = new CFreqPoints(session_, page_->window()); // destroys itself when closed
    dialog->show();
}

void RadioSettings::ResetReader()
{
    ReaderConnection &connection = session_.connection();
    const bool ok = session_.succeeded(
        session_.library().Config_ResetReader(connection.handles.serial, connection.handles.socket, kReaderAddress));
    if (ok)
        connection.connected = 0;
    session_.log().append(ok ? kResetSucceeded : kResetFailed);
    // The main window's connection timer disconnects on its next tick, after a failed reset as well.
    connection.resetPending = 1;
}
