/*
 * Decides which tag a command acts on and guards changes against hitting the wrong one. The
 * options are reduced to an optional EPC and a flag. A change without either first counts the tags
 * in the field, then the call runs on the target and its result is turned into an exception if it
 * failed.
 */
#include "cli/TagAim.h"

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "core/HexText.h"
#include "core/InventoryCycle.h"
#include "core/ReaderSession.h"

const std::set<std::string> &TagAim::options()
{
    static const std::set<std::string> names{"epc"};
    return names;
}

const std::set<std::string> &TagAim::flags()
{
    static const std::set<std::string> names{"any"};
    return names;
}

TagAim::TagAim(const Arguments &arguments) : any_(arguments.has("any"))
{
    const auto text = arguments.value("epc");
    if (!text)
        return;
    if (any_)
        throw UsageError("--epc names one tag and --any lets the reader pick: give one of them");
    // Two checks: the text must be hex, and its bytes must form an EPC the reader can be told to
    // select.
    const auto epc = StrictHexBytes(*text);
    if (!epc || !TargetableEpc(*epc))
        throw UsageError("--epc takes the EPC as whole words of hex (4 digits each), not \"" + *text + "\"");
    target_ = *epc;
}

TagAim TagAim::afterEpcChange(const std::vector<std::uint8_t> &epc) const
{
    TagAim aim = *this;
    // An aim that named no tag stays that way and keeps its --any flag.
    if (aim.target_)
        aim.target_ = epc;
    return aim;
}

void TagAim::refuseSeveralTags(ReaderSession &session, const std::string &what) const
{
    const std::optional<int> tags = CountTagsInField(session);
    // An unknown count is refused too, since it cannot rule out several tags.
    if (!tags)
        throw ReaderFailure(what + ": the tags in the field could not be counted");
    if (*tags > 1)
        throw ReaderError(what + ": " + std::to_string(*tags) +
                          " tags in the field; name one with --epc HEX, or give --any to let the reader pick");
}

void TagAim::refuseUnaimedChange(ReaderSession &session, const std::string &what) const
{
    if (!target_ && !any_)
        refuseSeveralTags(session, what);
}

void TagAim::require(int result, const std::string &what) const
{
    // Only a named tag gets this message.
    if (target_ && result == kNoTagAnswered)
        throw ReaderFailure(what + ": tag " + BytesToHex(target_->data(), static_cast<int>(target_->size())) +
                            " did not answer");
    Require(result, what);
}

void TagAim::run(ReaderSession &session, bool changesTag, const std::string &what,
                 const std::function<int()> &call) const
{
    // The count must come before the call, because a change cannot be taken back. Plain reads skip
    // it.
    if (changesTag)
        refuseUnaimedChange(session, what);
    require(OnTarget(session, target_, call), what);
}
