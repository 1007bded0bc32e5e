/*
 * Folds two observations, silence after a single command and a multi-tag run that keeps failing,
 * into one responding state. The commands and the run change the flags and update() derives the
 * state from them, while the listener hears of it through setResponding, and only when it flips.
 */
#include "core/ReaderResponsiveness.h"

#include "core/SystemLog.h"
#include "reader/RFID_StandardProtocol.h"

void ReaderResponsiveness::commandEnded(int result)
{
    // Refusals, broken replies and broken connections say nothing either way.
    if (result == RFID_ERR_TIMEOUT || result == RFID_ERR_NOT_ANSWERING)
        silent_ = true;
    else if (result == RFID_OK)
        silent_ = false;
    update();
}

void ReaderResponsiveness::runFailing(bool failing)
{
    runFailing_ = failing;
    update();
}

void ReaderResponsiveness::runEnded()
{
    runFailing_ = false;
    setResponding(!silent_);
}

void ReaderResponsiveness::connectionChanged()
{
    silent_ = false;
    runFailing_ = false;
    setResponding(true);
}

void ReaderResponsiveness::setResponding(bool responding)
{
    if (responding == responding_)
        return;
    // Stored before the listener runs, so a listener that asks responding() sees the new state.
    responding_ = responding;
    if (changed_)
        changed_();
}

void ReaderResponsiveness::update()
{
    const bool responding = !silent_ && !runFailing_;
    if (responding == responding_)
        return;
    log_.append(responding ? MessagePair{"读写器恢复响应!", "Reader responding again!"}
                         : MessagePair{"读写器无响应!", "Reader not responding!"});
    setResponding(responding);
}
