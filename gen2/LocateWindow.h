#pragma once
#include <QWidget>
#include <cstdint>
#include <vector>

#include "gen2/LocateMeter.h"
#include "ui/WindowTimers.h"

class QLabel;
class QProgressBar;
struct TagRead;

// "Locate": a window of its own for finding one tag by its signal. A large
// bar shows the target's peak RSSI of the last second and a line its reads
// per second, refreshed ten times a second from the reads it is given
// (LocateMeter holds the logic). Visual only: no tone.
class LocateWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshTimer = 1;
    static constexpr int kRefreshMs = 100;

    LocateWindow(std::vector<std::uint8_t> epc, int languageFlag, QWidget *parent = nullptr);

    void take(const TagRead &read);
    void onTimer(int id); // tests call it directly
    const WindowTimers &timers() const { return timers_; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool chinese() const { return language_ == 0; }

    int language_;
    LocateMeter meter_;
    WindowTimers timers_;
    QProgressBar *bar_;
    QLabel *rate_;
};
