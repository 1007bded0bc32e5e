#pragma once
#include <QString>
#include <array>

#include "core/ReaderSettings.h"

class BoundValues;
class ReaderSession;
class QWidget;

// The radio settings of the System Config page: antennas (ports 1-4) and their lamps,
// RF power, frequency region or points, and the reader reset. Turns the page's
// controls (found by identifier) and its bound RF power texts into the values
// ReaderSettings sets, and shows what its queries give.
class RadioSettings {
public:
    RadioSettings(ReaderSession &session, QWidget *page, BoundValues &bound, std::array<QString, 4> &rfPowerTexts);

    void AntennaQuery();
    void AntennaSet();
    void RfPowerQuery();
    void RfPowerSet();
    void FrequencyQuery();
    void FrequencySet();
    void OpenFrequencyPoints();
    void ResetReader();

private:
    ReaderSession &session_;
    ReaderSettings settings_;
    QWidget *page_;
    BoundValues &bound_;
    std::array<QString, 4> &rfPowerTexts_;
    // The page shows ports 1-4; the enabled ports above them (an LLRP reader's 5-8), as last queried, are
    // sent back unchanged by a set.
    int enabledBeyondPage_ = 0;
};

// Lamp images of an active and an inactive antenna port.
inline constexpr const char *kActiveLampImage = ":/images/134.png";
inline constexpr const char *kInactiveLampImage = ":/images/135.png";
