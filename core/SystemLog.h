#pragma once
#include <QList>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "core/Language.h"
#include "core/LogExport.h"

// The result lines of one reader session, each with the local time it was
// appended, in the session's language. A window shows them (ui/LogView.h); a
// headless program writes the same lines through its listener.
class SystemLog {
public:
    explicit SystemLog(int languageFlag = 0) : language_(languageFlag) {}

    int language() const { return language_; }
    void setLanguage(int languageFlag) { language_ = languageFlag; }

    void append(const std::string &line);
    // Logs the pair's text in the log's language, or the lines the message filter gives for it.
    void append(const MessagePair &message);
    // One filter, the session's: what to log for a message (core/FailureExplanation.h).
    void setMessageFilter(std::function<std::vector<std::string>(const MessagePair &, int language)> filter)
    {
        filter_ = std::move(filter);
    }
    void clear();

    QStringList lines() const;
    const QList<TimedLogLine> &timedLines() const { return lines_; }

    // Told of every appended line and of a clear. One listener: the log's view.
    struct Listener {
        std::function<void(const TimedLogLine &)> appended;
        std::function<void()> cleared;
    };
    void setListener(Listener listener) { listener_ = std::move(listener); }

private:
    int language_;
    QList<TimedLogLine> lines_;
    Listener listener_;
    std::function<std::vector<std::string>(const MessagePair &, int language)> filter_;
};
