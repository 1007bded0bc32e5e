/*
 * Keeps one QTimer per number, created by the first set() and reused later, all reporting their
 * number to the same callback.
 */
#include "ui/WindowTimers.h"

WindowTimers::WindowTimers(std::function<void(int)> onTick, QObject *parent)
    : QObject(parent), onTick_(std::move(onTick))
{
}

void WindowTimers::set(int id, int periodMs)
{
    QTimer *&timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] { onTick_(id); });
    }
    timer->start(periodMs);
}

void WindowTimers::kill(int id)
{
    auto found = timers_.find(id);
    if (found != timers_.end())
        found->second->stop();
}

bool WindowTimers::isActive(int id) const
{
    auto found = timers_.find(id);
    return found != timers_.end() && found->second->isActive();
}

int WindowTimers::period(int id) const
{
    auto found = timers_.find(id);
    return found == timers_.end() ? -1 : found->second->interval();
}
