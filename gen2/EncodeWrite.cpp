/*
 * Writes an encoded EPC into the only tag in the field and reports what happened in the session's
 * language. The result of WriteEpcOfOnlyTag is sorted into a failed inventory, a wrong number of
 * tags, or a write whose failed step or read-back decides the last line. Lines are appended to the
 * session's log, and the report is then cut from that log, so dialog and log show the same text.
 */
#include "gen2/EncodeWrite.h"

#include "core/HexText.h"
#include "core/ReaderSession.h"
#include "epc/Decode.h"

namespace {
const MessagePair kInventoryFailed{"盘询失败", "Inventory failed"};
const MessagePair kNotOneTag{"场内标签数不是1!", "Not exactly one tag in the field!"};
const MessagePair kWriteFailed{"EPC写入失败", "EPC write failed"};
const MessagePair kReadBackFailed{"EPC读回失败", "EPC read-back failed"};
const MessagePair kReadBackMatches{"EPC读回一致", "EPC read back: it matches"};

std::string hexOf(const std::vector<std::uint8_t> &bytes)
{
    return BytesToHex(bytes.data(), static_cast<int>(bytes.size()));
}

std::string writingLine(const std::vector<std::uint8_t> &epc, int languageFlag)
{
    // The tag URI names the filter too; the "+" schemes have none, their identity URI stands in.
    const korvan::epc::Identity identity = korvan::epc::decodeEpc(epc);
    const std::string tagUri = korvan::epc::tagUri(identity);
    const std::string uri = tagUri.empty() ? korvan::epc::identityUri(identity) : tagUri;
    return (languageFlag == 0 ? "写入EPC: " : "Writing EPC: ") + uri + " = " + hexOf(epc);
}

std::string mismatchLine(const EpcBankWrite &write, int languageFlag)
{
    return (languageFlag == 0 ? "EPC读回失败: 标签中为 " : "EPC read-back failed: the tag holds ") + hexOf(write.read);
}

// Below the refusal: how many tags the inventory heard.
std::string tagsAnsweredLine(int tags, int languageFlag)
{
    if (languageFlag == 0)
        return "    原因: " + std::to_string(tags) + " 个标签应答";
    return tags == 1 ? "    1 tag answered" : "    " + std::to_string(tags) + " tags answered";
}

// Logs the session's lines from `from` on and hands them back.
EncodeWriteReport reportFrom(ReaderSession &session, int from, bool confirmed)
{
    // Copying from the log instead of collecting lines separately also brings along what the
    // session itself added, such as a failure's reason.
    EncodeWriteReport report{{}, confirmed};
    for (const QString &line : session.log().lines().mid(from))
        report.lines.push_back(line.toStdString());
    return report;
}
} // namespace

EncodeWriteReport WriteEncodedEpc(ReaderSession &session, const std::string &epcHex, const AccessPassword &password)
{
    const int language = session.language();
    SystemLog &log = session.log();
    // Taken before the tag is touched, so that the report starts with the first line this write
    // logs.
    const auto from = static_cast<int>(log.lines().size());
    const std::vector<std::uint8_t> epc = StrictHexBytes(epcHex).value_or(std::vector<std::uint8_t>{});
    const OneTagEpcWrite outcome = WriteEpcOfOnlyTag(session, password, epc);
    // A failure line right after the call that failed gets its reason from the session (FailureExplanation).
    if (!outcome.tagsInField) {
        log.append(kInventoryFailed);
        return reportFrom(session, from, false);
    }
    // An inventory that succeeded but led to no write means the count was not one; zero tags end
    // here too, as "0 tags answered".
    if (!outcome.write) {
        log.append(kNotOneTag);
        log.append(tagsAnsweredLine(*outcome.tagsInField, language));
        return reportFrom(session, from, false);
    }
    const EpcBankWrite &write = *outcome.write;
    log.append(writingLine(epc, language));
    // The failed steps are tested first: only when both write and read-back went through do the
    // bytes read mean anything, and the last branch then shows them as the differing content.
    if (write.failed == EpcBankWrite::Step::Write)
        log.append(kWriteFailed);
    else if (write.failed == EpcBankWrite::Step::ReadBack)
        log.append(kReadBackFailed);
    else if (write.confirmed())
        log.append(kReadBackMatches);
    else
        log.append(mismatchLine(write, language));
    return reportFrom(session, from, write.confirmed());
}
