#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/TagTarget.h"

class Arguments;
class ReaderSession;

// Which tag a tag command acts on: "--epc HEX" names it (the reader selects it
// by its EPC), "--any" lets the reader pick one. A command that would change
// or kill a tag and names neither refuses when more than one tag answers an
// inventory: in a field of several tags, "the tag in the field" is a guess.
class TagAim {
public:
    static const std::set<std::string> &options(); // epc
    static const std::set<std::string> &flags();   // any

    // A UsageError for an EPC that is not whole words of hex, or for --epc with --any.
    explicit TagAim(const Arguments &arguments);

    // Runs call on the aimed tag. A failure throws ReaderFailure "what: why"; the
    // why of a named tag that did not answer says so.
    void run(ReaderSession &session, bool changesTag, const std::string &what, const std::function<int()> &call) const;

    // For a sequence that aims its calls itself (target()): before a change,
    // the refusal of run; after each call, its failure as run throws it.
    void refuseUnaimedChange(ReaderSession &session, const std::string &what) const;
    void require(int result, const std::string &what) const;
    const TagTarget &target() const { return target_; }

    // The same aim once the tag's EPC was changed to epc: a tag named by its
    // EPC is then named by the new one.
    TagAim afterEpcChange(const std::vector<std::uint8_t> &epc) const;

private:
    void refuseSeveralTags(ReaderSession &session, const std::string &what) const;

    TagTarget target_;
    bool any_ = false;
};
