#include "config/RadioSettings.h"

RadioSettings::RadioSettings(QWidget *page, BoundValues &bound, std::array<QString, 4> &rfPowerTexts)
    : page_(page), bound_(bound), rfPowerTexts_(rfPowerTexts)
{
}

void RadioSettings::AntennaQuery() {}
void RadioSettings::AntennaSet() {}
void RadioSettings::RfPowerQuery() {}
void RadioSettings::RfPowerSet() {}
void RadioSettings::FrequencyQuery() {}
void RadioSettings::FrequencySet() {}
void RadioSettings::OpenFrequencyPoints() {}
void RadioSettings::ResetReader() {}
