#pragma once
// A session's log without the indented reason lines below its failure lines,
// for tests of what an operation logs; the reasons have tests of their own
// (core/failure_explanation_test, shell/operator_day_test).
#include <QStringList>

#include "core/SystemLog.h"

inline QStringList OutcomeLines(const SystemLog &log)
{
    QStringList lines = log.lines();
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("    ")); });
    return lines;
}
