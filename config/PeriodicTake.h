#pragma once
#include <QStringList>
#include <vector>

class BoundValues;
class QLineEdit;

// The take of bound values that a window timer repeats. When a take stops at
// an integer field without an integer, the operator has seen the prompt; the
// following ticks wait until one of the integer fields changes, so closing the
// prompt gives the operator time to correct the field instead of bringing the
// prompt back at the next tick.
class PeriodicTake {
public:
    PeriodicTake(BoundValues &bound, std::vector<const QLineEdit *> integerFields);
    void tick();

private:
    QStringList fieldTexts() const;

    BoundValues &bound_;
    std::vector<const QLineEdit *> integerFields_;
    bool waitingForChange_ = false;
    QStringList refusedTexts_;
};
