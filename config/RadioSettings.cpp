/*
 * Carries out the page's antenna, RF power, frequency and reset commands. Antenna and frequency
 * states are read from and written to the buttons directly, while powers pass through
 * rfPowerTexts_ and bound_. The frequency choice lives in session_, where the reader's last answer
 * and the selection to send are separate lists. A query that fails returns before touching the
 * controls. Reset only marks the connection state, and timers elsewhere react to it.
 */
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
// Bits 0 to 3, the four ports that have a check box on the page.
constexpr int kPagePorts = 0x0F;
const MessagePair kSelectAFrequencyPoint{"请至少选择一个频点!", "Select at least one frequency point!"};
const MessagePair kResetSucceeded{"读写器复位成功!", "Reset reader success"};
const MessagePair kResetFailed{"读写器复位失败!", "Reset reader failed"};
} // namespace

RadioSettings::RadioSettings(ReaderSession &session, QWidget *page, BoundValues &bound,
                             std::array<QString, 4> &rfPowerTexts)
    : session_(session), settings_(session), page_(page), bound_(bound), rfPowerTexts_(rfPowerTexts)
{
}

void RadioSettings::AntennaQuery()
{
    const std::optional<AntennaPorts> ports = settings_.queryAntennas();
    if (!ports)
        return;
    for (int port = 0; port < 4; ++port) {
        // Bit 0 stands for port 1, so an enabled mask of 0x05 checks ports 1 and 3. The connected
        // mask is laid out the same way and drives the lamps.
        Control<QAbstractButton>(page_, Page::kAntennas[port])->setChecked(ports->enabled >> port & 1);
        const bool active = ports->connected >> port & 1;
        Control<QLabel>(page_, Page::kLamps[port])->setPixmap(QPixmap(active ? kActiveLampImage : kInactiveLampImage));
    }
    // Keeps the enabled bits of ports 5 to 8, which the page cannot show. From 0x35 the page
    // displays ports 1 and 3, and 0x30 is remembered here for AntennaSet.
    enabledBeyondPage_ = ports->enabled & 0xFF & ~kPagePorts;
}

void RadioSettings::AntennaSet()
{
    // Starting from the remembered bits keeps the higher ports enabled. With 0x30 remembered and
    // only port 1 checked, 0x31 is sent.
    int enableMask = enabledBeyondPage_;
    for (int port = 0; port < 4; ++port)
        if (Control<QAbstractButton>(page_, Page::kAntennas[port])->isChecked())
            enableMask |= 1 << port;
    settings_.setAntennas(enableMask);
}

void RadioSettings::RfPowerQuery()
{
    const std::optional<FirstPortPowers> power = settings_.queryRfPower();
    if (!power)
        return;
    // The powers reach the edit fields through the bound texts, so they have to be stored before
    // show() is called.
    for (int port = 0; port < 4; ++port)
        rfPowerTexts_[port] = QString::number((*power)[port]);
    bound_.show();
}

void RadioSettings::RfPowerSet()
{
    if (!bound_.take())
        return; // the operator was prompted; the stored powers may be stale
    FirstPortPowers power{};
    for (int port = 0; port < 4; ++port)
        power[port] = RfPowerFromText(rfPowerTexts_[port]);
    settings_.setRfPower(power);
}

void RadioSettings::FrequencyQuery()
{
    if (!settings_.queryFrequency())
        return;
    const auto radio = [this](int id) { return Control<QAbstractButton>(page_, id); };
    // A count of 0 means that entries[0] holds a region code instead of a frequency point: code 1
    // checks kAmerica. A positive count means custom points, shown as "Others"; a negative count
    // changes nothing.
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
}

void RadioSettings::FrequencySet()
{
    bool regionChosen = false;
    for (int region = 0; region < 3 && !regionChosen; ++region)
        if (Control<QAbstractButton>(page_, Page::kRegions[region])->isChecked()) {
            // Writes the same form that FrequencyQuery decodes: count 0 with the region code in
            // the first entry, so Europe is stored as entries[0] = 2. This replaces the start of
            // any custom selection.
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
    settings_.setFrequency(session_.freqPointSelection);
    bound_.show();
}

void RadioSettings::OpenFrequencyPoints()
{
    // show() returns at once, so no result is available here; the chosen points reach FrequencySet
    // through session_.freqPointSelection.
    auto *dialog = new CFreqPoints(session_, page_->window()); // destroys itself when closed
    dialog->show();
}

void RadioSettings::ResetReader()
{
    ReaderConnection &connection = session_.connection();
    const bool ok = session_.succeeded(
        session_.library().Config_ResetReader(connection.handles.serial, connection.handles.socket, kReaderAddress));
    // Clearing the state after a successful reset also lets the page's connection timer rearm, so
    // the query sequence runs again once the reader is reconnected.
    if (ok)
        connection.connected = 0;
    session_.log().append(ok ? kResetSucceeded : kResetFailed);
    // The main window's connection timer disconnects on its next tick, after a failed reset as well.
    connection.resetPending = 1;
}
