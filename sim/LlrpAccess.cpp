/*
 * Runs the operations of an access on a simulated tag and reports each as an LLRP result
 * parameter. runOpSpecs visits every OpSpec in turn with an OpRunner, which calls the tag,
 * translates its TagResult into the result name for that kind of operation, and hands success back
 * through the shared `ok` flag that decides whether the loop goes on.
 */
#include "sim/LlrpAccess.h"

#include <algorithm>

namespace sim {
namespace {

using korvan::llrp::Element;

// LLRP 1.0.1 has no result code for a wrong password: the tag stays silent, as Gen2 has it.
std::string_view readResult(TagResult result)
{
    switch (result) {
    case TagResult::Ok:
        return "Success";
    case TagResult::WrongPassword:
    case TagResult::Killed:
        return "No_Response_From_Tag";
    default:
        // Overruns and locked memory both end here; unlike writes, reads have no name of their own
        // for them.
        return "Nonspecific_Tag_Error";
    }
}

std::string_view writeResult(TagResult result)
{
    switch (result) {
    case TagResult::Ok:
        return "Success";
    case TagResult::MemoryOverrun:
        return "Tag_Memory_Overrun_Error";
    case TagResult::MemoryLocked:
        return "Tag_Memory_Locked_Error";
    case TagResult::WrongPassword:
    case TagResult::Killed:
        return "No_Response_From_Tag";
    default:
        return "Nonspecific_Tag_Error";
    }
}

// A refused change of a permanent lock therefore shows as Nonspecific_Tag_Error.
std::string_view lockResult(TagResult result) { return readResult(result); }

std::string_view killResult(TagResult result)
{
    switch (result) {
    case TagResult::Ok:
        return "Success";
    case TagResult::KillFailed:
        return "Zero_Kill_Password_Error";
    case TagResult::WrongPassword:
    case TagResult::Killed:
        return "No_Response_From_Tag";
    default:
        return "Nonspecific_Tag_Error";
    }
}

Element result(std::string_view name, uint16_t opSpecId, std::string_view code)
{
    Element element = Element::parameter(name);
    element.setEnum("Result", code).set("OpSpecID", opSpecId);
    return element;
}

struct OpRunner {
    Gen2Tag &tag;
    bool &ok;

    Element operator()(const ReadOp &op)
    {
        std::vector<uint16_t> words;
        // A word count of 0 reads the bank from the pointer to its end.
        const size_t size = tag.bankWordCount(op.bank);
        // In a bank of ten words, pointer 2 gives count 8. The min keeps the unsigned subtraction
        // from wrapping: a pointer past the end gives count 0, and the tag's own range check then
        // reports the overrun.
        const int count =
            op.wordCount != 0 ? op.wordCount : static_cast<int>(size - std::min<size_t>(size, op.wordPointer));
        const TagResult outcome = tag.read(op.bank, op.password, op.wordPointer, count, words);
        ok = outcome == TagResult::Ok;
        Element element = result("C1G2ReadOpSpecResult", op.id, readResult(outcome));
        // A failed read leaves `words` empty, so its result carries no data. The copy widens the
        // words to the 32-bit items handed to setItems.
        const std::vector<uint32_t> items(words.begin(), words.end());
        element.setItems("ReadData", items);
        return element;
    }
    Element operator()(const WriteOp &op)
    {
        const TagResult outcome = tag.write(op.bank, op.password, op.wordPointer, op.words);
        ok = outcome == TagResult::Ok;
        Element element =
            result(op.block ? "C1G2BlockWriteOpSpecResult" : "C1G2WriteOpSpecResult", op.id, writeResult(outcome));
        // The tag writes all words or none, so no partial count can occur.
        element.set("NumWordsWritten", ok ? op.words.size() : 0);
        return element;
    }
    Element operator()(const LockOp &op)
    {
        // Gen2 applies a lock command as a whole or not at all.
        Gen2Tag trial = tag;
        TagResult outcome = TagResult::Ok;
        // Each change sees the ones before it: making an area permanently locked and then
        // unlocking it fails at the second step, and the real tag keeps its old levels for both.
        for (auto [area, level] : op.changes)
            if (outcome == TagResult::Ok)
                outcome = trial.lock(area, op.password, level);
        ok = outcome == TagResult::Ok;
        if (ok)
            tag = trial;
        return result("C1G2LockOpSpecResult", op.id, lockResult(outcome));
    }
    Element operator()(const KillOp &op)
    {
        // Once this succeeds, later operations on the tag end as No_Response_From_Tag.
        const TagResult outcome = tag.kill(op.password);
        ok = outcome == TagResult::Ok;
        return result("C1G2KillOpSpecResult", op.id, killResult(outcome));
    }
};

} // namespace

bool targetsMatch(const std::vector<TargetTag> &targets, const Gen2Tag &tag)
{
    // An empty target list matches any tag. A target whose bits run past the bank counts as not
    // matching, which satisfies it when `match` is false.
    return std::all_of(targets.begin(), targets.end(), [&tag](const TargetTag &target) {
        return tag.bitsMatch(target.bank, target.bitPointer, target.mask, target.data, target.bitCount) == target.match;
    });
}

std::vector<Element> runOpSpecs(const std::vector<OpSpec> &ops, Gen2Tag &tag)
{
    std::vector<Element> results;
    bool ok = true;
    for (const OpSpec &op : ops) {
        // The result is stored before `ok` is tested, so the failing operation is reported too: if
        // the second of three fails, two results come back.
        results.push_back(std::visit(OpRunner{tag, ok}, op));
        if (!ok)
            break;
    }
    return results;
}

} // namespace sim
