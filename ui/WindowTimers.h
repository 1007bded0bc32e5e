#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>

// Numbered window timers of one window. Setting a running timer restarts it
// with the new period. A tick that falls due while the thread is busy fires
// once when it is free again; missed ticks do not pile up.
class WindowTimers : public QObject {
public:
    explicit WindowTimers(std::function<void(int id)> onTick, QObject *parent = nullptr);
    void set(int id, int periodMs);
    void kill(int id);
    bool isActive(int id) const;
    int period(int id) const; // -1 when the timer was never set

private:
    std::function<void(int)> onTick_;
    std::map<int, QTimer *> timers_;
};
