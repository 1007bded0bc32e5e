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
} // namespace

EncodeWriteReport WriteEncodedEpc(ReaderSession &session, const std::string &epcHex, const AccessPassword &password)
{
    const int language = session.language();
    const std::vector<std::uint8_t> epc = StrictHexBytes(epcHex).value_or(std::vector<std::uint8_t>{});
    const OneTagEpcWrite outcome = WriteEpcOfOnlyTag(session, password, epc);
    if (!outcome.tagsInField)
        return {{session.text(kInventoryFailed)}, false};
    if (!outcome.write)
        return {{session.text(kNotOneTag)}, false};
    const EpcBankWrite &write = *outcome.write;
    EncodeWriteReport report{{writingLine(epc, language)}, write.confirmed()};
    if (write.failed == EpcBankWrite::Step::Write)
        report.lines.push_back(session.text(kWriteFailed));
    else if (write.failed == EpcBankWrite::Step::ReadBack)
        report.lines.push_back(session.text(kReadBackFailed));
    else
        report.lines.push_back(report.confirmed ? session.text(kReadBackMatches) : mismatchLine(write, language));
    return report;
}
