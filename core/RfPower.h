#pragma once
#include <QString>

// RF power per antenna port in dBm: what the reader accepts.
inline constexpr int kMinRfPower = 0;
inline constexpr int kMaxRfPower = 32;

// The RF power (dBm, 0..32) an operator's text stands for: read like C's atoi
// (leading white space, optional sign, leading digits, the rest ignored; no
// digits give 0), then clamped to what the reader accepts.
unsigned char RfPowerFromText(const QString &text);
