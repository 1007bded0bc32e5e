#pragma once
#include <string>
#include <vector>

#include "core/ReaderSession.h"

// Replaces every entry of a session's reader library table for the life of
// the object: each entry records its name in calls() and fails. Tests then
// replace the entries they script. The real table comes back on destruction.
class FakeReaderLibrary {
public:
    explicit FakeReaderLibrary(ReaderSession &session) : session_(session), saved_(session.library())
    {
#define KORVAN_FAKE_ENTRY(name)                                                                                        \
    session_.library().name = [this](auto...) {                                                                           \
        calls_.push_back(#name);                                                                                       \
        return std::string(#name) == "Serial_CloseSeries" ? 0 : 1;                                                     \
    };
        KORVAN_READER_CALLS(KORVAN_FAKE_ENTRY)
#undef KORVAN_FAKE_ENTRY
    }
    ~FakeReaderLibrary() { session_.library() = saved_; }
    FakeReaderLibrary(const FakeReaderLibrary &) = delete;
    FakeReaderLibrary &operator=(const FakeReaderLibrary &) = delete;

    ReaderLibrary &entries() { return session_.library(); }
    // Scripted entries call this so that the call order stays visible.
    void record(const std::string &call) { calls_.push_back(call); }
    const std::vector<std::string> &calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

private:
    ReaderSession &session_;
    ReaderLibrary saved_;
    std::vector<std::string> calls_;
};
