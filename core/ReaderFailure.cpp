#include "core/ReaderFailure.h"

#include <algorithm>
#include <iterator>

#include "reader/RFID_StandardProtocol.h"
#include "wire/WireProtocol.h"

namespace {
using korvan::wire::Status;

constexpr int code(Status status) { return static_cast<int>(status); }

struct Reason {
    int result;
    const char *chinese;
    const char *english; // nullptr: the library's own text (ResultText)
};

// Sorted by result, for the binary search. A tag's answers are told from the tag's side: the
// operator aimed at a tag, not at the reader that carried the answer back.
constexpr Reason kReasons[] = {
    {RFID_ERR_NO_PORT, "读写器没有该编号的天线端口", nullptr},
    {RFID_ERR_NO_HOST, "找不到该主机", nullptr},
    {RFID_ERR_NO_DEVICE, "没有该设备", nullptr},
    {RFID_ERR_NO_LISTENER, "该地址和端口上没有读写器在监听", nullptr},
    {RFID_ERR_REFUSED, "读写器正在为另一个客户端服务", nullptr},
    {RFID_ERR_UNSUPPORTED, "读写器的协议没有该命令或取值", nullptr},
    {RFID_ERR_NOT_ANSWERING, "读写器已停止应答", nullptr},
    {RFID_ERR_REPLY, "读写器的应答格式错误", nullptr},
    {RFID_ERR_CONNECTION, "无法连接或连接已断开", nullptr},
    {RFID_ERR_TIMEOUT, "读写器无应答(超时)", nullptr},
    {RFID_ERR_HANDLE, "没有打开的连接", nullptr},
    {RFID_ERR_ARGUMENT, "通讯库不接受该参数", nullptr},
    {code(Status::BadFrame), "读写器应答: 帧错误", nullptr},
    {code(Status::UnknownCommand), "读写器应答: 未知命令", nullptr},
    {code(Status::BadArgument), "读写器应答: 参数错误", nullptr},
    {code(Status::NoTag), "没有标签应答", "no tag answered"},
    {code(Status::WrongPassword), "标签不接受该密码", "the tag did not accept the password"},
    {code(Status::MemoryOverrun), "标签应答: 存储区越界", "the tag answered: memory overrun"},
    {code(Status::MemoryLocked), "标签应答: 存储区已锁定", "the tag answered: memory locked"},
    {code(Status::KillFailed), "标签无法销毁: 其销毁密码为零", "the tag cannot be killed: its kill password is zero"},
    {code(Status::ReadOnly), "读写器应答: 只读参数", nullptr},
    {code(Status::CommandFailed), "读写器应答: 命令未能执行", nullptr},
};

static_assert(std::ranges::is_sorted(kReasons, {}, &Reason::result));

// LLRP's status codes keep their names ("M_ParameterError"), the words an LLRP reader's manual uses.
std::string chineseOfOther(int result)
{
    const std::string text = RFID_ResultText(result);
    const std::size_t colon = text.find(':');
    if (result > 0 && colon != std::string::npos)
        return "读写器应答: LLRP " + text.substr(0, colon);
    return "未知结果码 " + std::to_string(result);
}
} // namespace

std::string ResultText(int result)
{
    // Positive results are what the reader answered; the rest the library found itself.
    return result > 0 ? std::string("the reader answered: ") + RFID_ResultText(result) : RFID_ResultText(result);
}

void Require(int result, const std::string &what)
{
    if (result != RFID_OK)
        throw ReaderFailure(what + ": " + ResultText(result));
}

std::string FailureReason(int result, int languageFlag)
{
    const auto found = std::ranges::lower_bound(kReasons, result, {}, &Reason::result);
    const Reason *reason = found != std::end(kReasons) && found->result == result ? &*found : nullptr;
    if (languageFlag == 0)
        return reason ? reason->chinese : chineseOfOther(result);
    return reason && reason->english ? reason->english : ResultText(result);
}

std::string FailureReasonLine(int result, int languageFlag)
{
    return (languageFlag == 0 ? "    原因: " : "    ") + FailureReason(result, languageFlag);
}
