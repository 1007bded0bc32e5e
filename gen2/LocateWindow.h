#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "gen2/LocateMeter.h"
#include "ui/WindowTimers.h"

class QLabel;
class QProgressBar;
class ReaderSession;
struct TagRead;

// "Locate": a window of its own for finding one tag by its signal. A large
// bar shows the target's peak RSSI of the last second and a line its reads
// per second, refreshed ten times a second from the reads it is given
// (LocateMeter holds the logic); a lost connection or a silent reader shows
// as such. Visual only: no tone. It keeps an inventory run going while it is
// open: one it started when none ran, again after the reader came back
// (LocateResume), and stops that run when it closes. Escape closes it.
class LocateWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshTimer = 1;
    static constexpr int kRefreshMs = 100;

    // The page's inventory runs as the window uses them.
    struct Run {
        std::function<bool()> running;
        std::function<void()> start; // an inventory run that keeps the page's tag list
        std::function<void()> stop;
    };

    LocateWindow(std::vector<std::uint8_t> epc, ReaderSession &session, Run run, QWidget *parent = nullptr);

    void take(const TagRead &read);
    void onTimer(int id); // tests call it directly
    const WindowTimers &timers() const { return timers_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool chinese() const;
    LocateLink link() const;
    void startRun();

    ReaderSession &session_;
    Run run_;
    LocateMeter meter_;
    LocateResume resume_;
    bool ownRun_ = false; // the run going on was started here
    WindowTimers timers_;
    QProgressBar *bar_;
    QLabel *rate_;
};
