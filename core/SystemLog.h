#pragma once
#include <QStringList>
#include <string>

#include "core/Language.h"
#include "core/LogExport.h"

class QListWidget;

// The process-wide list of result lines on the main window (list box 1139).
class SystemLog {
public:
    void bind(QListWidget *list) { list_ = list; }
    // Appends a line and scrolls so that the newest line is in view. The line's
    // local time is kept with it and shown as its tooltip; the text stays as given.
    void append(const std::string &line);
    void clear();
    QStringList lines() const;
    QList<TimedLogLine> timedLines() const;

private:
    QListWidget *list_ = nullptr;
};

SystemLog &systemLog();

void AppendLog(std::string line);
// Logs the pair's text chosen by the LanguageFlag.
inline void AppendLog(const MessagePair &message) { AppendLog(message.pick()); }
