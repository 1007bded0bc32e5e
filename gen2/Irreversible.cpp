#include "gen2/Irreversible.h"

#include "reader/RFID_StandardProtocol.h"

std::optional<MessagePair> IrreversibleQuestion(SingleTagOperation operation, int lockLevel)
{
    if (operation == SingleTagOperation::Kill)
        return MessagePair{"销毁后标签将永久失效，无法恢复。确定要销毁该标签吗?",
                           "A killed tag never answers again; this cannot be undone. Kill the tag?"};
    if (operation == SingleTagOperation::Lock &&
        (lockLevel == RFID_LOCK_UNLOCK_FOREVER || lockLevel == RFID_LOCK_FOREVER))
        return MessagePair{"永久锁定等级设置后再也无法更改。确定要继续吗?",
                           "A permanent lock level can never be changed again. Continue?"};
    return std::nullopt;
}
