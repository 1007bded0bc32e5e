#pragma once
// Tells the operator in the system log once when the reader stops answering
// and once when it answers again. It sees the result of every library call
// at the ReaderLibrary seam, so no page has to; a multi-tag run adds what it
// sees over several calls.
#include <functional>

class SystemLog;

class ReaderResponsiveness {
public:
    explicit ReaderResponsiveness(SystemLog &log) : log_(log) {}

    // The result of a command sent over the open connection: a time-out or a
    // refusal because the reader is not answering marks it silent; a success
    // shows it answers.
    void commandEnded(int result);
    // A run whose cycles have kept failing for seconds (true) or that
    // succeeded again (false). While it fails, single successful calls do not
    // count as the reader answering again.
    void runFailing(bool failing);
    // The run stopped or started: whatever it reported no longer holds, and
    // nothing is logged for that.
    void runEnded();
    // A connection was opened or closed: the next one starts out answering,
    // without a log line.
    void connectionChanged();
    bool responding() const { return responding_; }
    // Called whenever responding() changes (the connection indicator follows it).
    void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

private:
    void update();
    void setResponding(bool responding);

    SystemLog &log_;
    bool silent_ = false;
    bool runFailing_ = false;
    bool responding_ = true;
    std::function<void()> changed_;
};
