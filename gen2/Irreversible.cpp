/*
 * Decides whether a single-tag operation needs a confirmation and words the question. Kill asks
 * regardless of the lock level, Lock asks only at its two permanent levels, and everything else
 * returns nothing, which tells the caller to go ahead without asking. Both questions have a form
 * without an EPC for when no target is set.
 */
#include "gen2/Irreversible.h"

#include "core/HexText.h"
#include "reader/RFID_StandardProtocol.h"

namespace {
// Dereferences the target, so both callers test it first.
std::string epcText(const TagTarget &target) { return BytesToHex(target->data(), static_cast<int>(target->size())); }

std::string killQuestion(const TagTarget &target, int languageFlag)
{
    if (!target)
        return MessagePair{"销毁后标签将永久失效，无法恢复。确定要销毁该标签吗?",
                           "A killed tag never answers again; this cannot be undone. Kill the tag?"}
            .pick(languageFlag);
    return MessagePair{"销毁后标签将永久失效，无法恢复。确定要销毁标签 ",
                       "A killed tag never answers again; this cannot be undone. Kill the tag "}
               .pick(languageFlag) +
           epcText(target) + (languageFlag == 0 ? " 吗?" : "?");
}

std::string permanentLockQuestion(const TagTarget &target, int languageFlag)
{
    const MessagePair question{"永久锁定等级设置后再也无法更改。确定要继续吗?",
                               "A permanent lock level can never be changed again. Continue?"};
    if (!target)
        return question.pick(languageFlag);
    return MessagePair{"标签 ", "Tag "}.pick(languageFlag) + epcText(target) + ": " + question.pick(languageFlag);
}
} // namespace

std::optional<std::string> IrreversibleQuestion(SingleTagOperation operation, int lockLevel, const TagTarget &target,
                                                int languageFlag)
{
    if (operation == SingleTagOperation::Kill)
        return killQuestion(target, languageFlag);
    // The lock level counts only for Lock; unlocking forever is asked about as well, since it is
    // just as final as locking.
    if (operation == SingleTagOperation::Lock &&
        (lockLevel == RFID_LOCK_UNLOCK_FOREVER || lockLevel == RFID_LOCK_FOREVER))
        return permanentLockQuestion(target, languageFlag);
    return std::nullopt;
}
