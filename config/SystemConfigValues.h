#pragma once
#include <QString>
#include <array>

// The System Config page's bound values, in their binding order.
struct SystemConfigValues {
    QString strategyText;                // 1050
    int wiegandPosition = -1;            // 1210
    int relayHoldTime = 0;               // 1006
    int triggerInterval = 0;             // 1004
    std::array<QString, 4> rfPowerTexts; // 1060, 1008, 1007, 1009
    QString portText;                    // 1073
    QString macText;                     // 1236
    QString serialText;                  // 1237
};
