// The reader's answers to single request frames, without sockets.
#include <gtest/gtest.h>

#include "wire/Frame.h"
#include "wire/TagRecords.h"
#include "sim/CommandHandler.h"

using namespace sim;
namespace wire = korvan::wire;
using wire::Command;
using wire::Status;

namespace {

// The default status is what ask returns when the handler gives no reply, so a test expecting Ok
// fails on silence.
struct Answer {
    Status status = Status::CommandFailed;
    std::vector<uint8_t> fields; // the reply payload after the status byte
};

// The tags differ in the last EPC word, which lets a select pick one of them. The user bank has
// four words, so word 3 is the last that can be written.
TagSpec demoTag(uint16_t last, double loss, uint32_t access = 0, uint32_t kill = 0)
{
    TagSpec spec;
    spec.epc = {0xE200, 0x3412, 0x0000, 0x0000, 0x0000, last};
    spec.tid = {0xE280, 0x1105};
    spec.user = {0, 0, 0, 0};
    spec.accessPassword = access;
    spec.killPassword = kill;
    spec.pathLossDb = loss;
    return spec;
}

// The tests compare tag counts exactly, so the chance of repeats is set to zero.
Options noRepeats()
{
    Options o;
    o.repeatChance = 0;
    return o;
}

// A reader with its handler, asked one request frame at a time.
class Exchange {
public:
    explicit Exchange(const std::vector<TagSpec> &tags, std::set<std::string> failing = {})
        : reader_(noRepeats(), Field(tags, 1)), handler_(reader_, std::move(failing))
    {
    }

    // Encodes the request and parses it again, because the handler takes a parsed frame. Gives
    // nullopt when the handler does not answer. The default address 255 is accepted by the
    // handler, like its own address.
    std::optional<std::vector<uint8_t>> rawReply(Command command, std::vector<uint8_t> payload, uint8_t address = 255)
    {
        const std::vector<uint8_t> request = wire::encodeFrame({address, 9, static_cast<uint8_t>(command)}, payload);
        wire::FrameParser parser;
        parser.feed(request);
        wire::ParseResult parsed = parser.next();
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(parsed.status, wire::ParseStatus::Frame);
        auto out = handler_.handle(parsed.frame);
        if (!out)
            return std::nullopt;
        return out->bytes;
    }

    // Parses the reply as a client would and checks its header: the request's command with the
    // reply bit, the same sequence number 9, and the reader's own address even though the request
    // went to 255. The first payload byte becomes the status and the rest the fields.
    Answer ask(Command command, std::vector<uint8_t> payload = {})
    {
        auto reply = rawReply(command, std::move(payload));
        if (!reply)
            return {};
        wire::FrameParser parser;
        parser.feed(*reply);
        wire::ParseResult parsed = parser.next();
        EXPECT_EQ(parsed.status, wire::ParseStatus::Frame);
        EXPECT_EQ(parsed.frame.header.command, static_cast<uint8_t>(command) | wire::kReplyBit);
        EXPECT_EQ(parsed.frame.header.sequence, 9);
        EXPECT_EQ(parsed.frame.header.address, CommandHandler::kOwnAddress);
        Answer answer;
        answer.status = static_cast<Status>(parsed.frame.payload[0]);
        answer.fields.assign(parsed.frame.payload.begin() + 1, parsed.frame.payload.end());
        return answer;
    }

    // Must stay declared before handler_, which is constructed from it; members are initialised in
    // declaration order.
    Reader reader_;
    CommandHandler handler_;
};

// Each test gets a new fixture, so a killed tag, a lock or a changed setting does not carry over
// to the next test.
class CommandHandlerTest : public ::testing::Test, public Exchange {
protected:
    // By index, the tags have losses 10, 20 and 15. Tag 0 is therefore the strongest, and tag 1,
    // the only one with passwords, is the weakest.
    CommandHandlerTest()
        : Exchange({demoTag(1, 10), demoTag(2, 20, 0x11223344, 0x55667788), demoTag(3, 15)}, {"Config_SetTestMode"})
    {
    }
};

// Low byte first, as the requests carry addresses and counts: u16(250) gives 0xFA, 0x00. Passwords
// and tag memory words go high byte first instead.
std::vector<uint8_t> u16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST_F(CommandHandlerTest, IgnoresRepliesAndOtherReaders)
{
    // Silence is expected here, not an error status; an unknown request code such as 0x55 does get
    // an answer.
    EXPECT_FALSE(rawReply(Command::GetLocatorVersion, {}, 7));
    EXPECT_TRUE(rawReply(Command::GetLocatorVersion, {}, CommandHandler::kOwnAddress));
    EXPECT_FALSE(rawReply(static_cast<Command>(0x81), {}));
}

struct StatusCase {
    const char *name;
    Command command;
    std::vector<uint8_t> payload;
    Status expected;
};

TEST_F(CommandHandlerTest, RejectsBadRequestsWithTheirStatus)
{
    // Missing or surplus bytes give BadFrame, while a complete request with a value out of range
    // gives BadArgument. The row with 125 points carries all 125 bytes, so it is the count that is
    // refused. The MAC row writes bytes 170 to 176 and only its last byte touches the MAC, which
    // is enough for ReadOnly. The overrun row ends at 250 + 7 = 257, past the 256 bytes of
    // parameter memory.
    const StatusCase cases[] = {
        {"unknown command", static_cast<Command>(0x55), {}, Status::UnknownCommand},
        {"payload on a query", Command::GetRfPower, {1}, Status::BadFrame},
        {"short power list", Command::SetRfPower, {1, 2, 3}, Status::BadFrame},
        {"power above 32", Command::SetRfPower, {30, 33, 30, 30}, Status::BadArgument},
        {"antenna bit 4", Command::SetAntenna, {0x10}, Status::BadArgument},
        {"region 3", Command::SetFreqPoint, {0, 3}, Status::BadArgument},
        {"point 124", Command::SetFreqPoint, {2, 5, 124}, Status::BadArgument},
        {"125 points", Command::SetFreqPoint, concat({{125}, std::vector<uint8_t>(125, 1)}), Status::BadArgument},
        {"points missing", Command::SetFreqPoint, {3, 1, 2}, Status::BadFrame},
        {"io port 3", Command::SetOutPort, {3, 0}, Status::BadArgument},
        {"io level 2", Command::SetOutPort, {0, 2}, Status::BadArgument},
        {"serial number is read-only", Command::SetParameter, concat({u16(20), u16(2), {1, 2}}), Status::ReadOnly},
        {"mac is read-only", Command::SetParameter, concat({u16(170), u16(7), std::vector<uint8_t>(7)}),
         Status::ReadOnly},
        {"parameter overrun", Command::GetParameter, concat({u16(250), u16(7)}), Status::MemoryOverrun},
        {"parameter length 0", Command::GetParameter, concat({u16(0), u16(0)}), Status::BadArgument},
        {"parameter bytes missing", Command::SetParameter, concat({u16(0), u16(4), {1, 2}}), Status::BadFrame},
        {"read bank 4", Command::SecRead, {4, 0, 0, 0, 0, 0, 0, 1}, Status::BadArgument},
        {"read 51 words", Command::SecRead, {3, 0, 0, 0, 0, 0, 0, 51}, Status::BadArgument},
        {"write data missing", Command::SecWrite, {3, 0, 0, 0, 0, 0, 0, 2, 0xAA, 0xBB}, Status::BadFrame},
        {"lock area 5", Command::SecLock, {5, 0, 0, 0, 0, 0}, Status::BadArgument},
        {"lock level 4", Command::SecLock, {0, 0, 0, 0, 0, 4}, Status::BadArgument},
        {"select on passwords", Command::SecSelectConfig, {1, 0, 0, 0, 0}, Status::BadArgument},
        {"multi-write 9 words", Command::MultiTagWrite, concat({{3}, u16(0), {9}, std::vector<uint8_t>(18)}),
         Status::BadArgument},
        {"multi-write no words", Command::MultiTagWrite, concat({{3}, u16(0), {0}}), Status::BadArgument},
        {"multi-read over 512 bytes", Command::MultiTagRead,
         concat({{8}, u16(0), u16(0), u16(0), u16(0), u16(0), u16(0), u16(0), u16(251)}), Status::BadArgument},
        {"failing command", Command::SetTestMode, {1}, Status::CommandFailed},
    };
    for (const StatusCase &c : cases)
        EXPECT_EQ(ask(c.command, c.payload).status, c.expected) << c.name;
}

TEST_F(CommandHandlerTest, SettingsReadBackAsSet)
{
    EXPECT_EQ(ask(Command::GetLocatorVersion).fields, (std::vector<uint8_t>{2, 13}));
    // Includes both ends of the accepted range; 33 is refused in the table above.
    ASSERT_EQ(ask(Command::SetRfPower, {0, 32, 15, 7}).status, Status::Ok);
    EXPECT_EQ(ask(Command::GetRfPower).fields, (std::vector<uint8_t>{0, 32, 15, 7}));
    ASSERT_EQ(ask(Command::SetAntenna, {0x05}).status, Status::Ok);
    EXPECT_EQ(ask(Command::GetAntenna).fields, (std::vector<uint8_t>{0x05, 0x05}));
    // A nonzero first byte is the number of points that follow, and 123 is the highest point
    // accepted.
    ASSERT_EQ(ask(Command::SetFreqPoint, {3, 0, 61, 123}).status, Status::Ok);
    EXPECT_EQ(ask(Command::GetFreqPoint).fields, (std::vector<uint8_t>{3, 0, 61, 123}));
    // A first byte of 0 means that a region number follows instead of a list of points.
    ASSERT_EQ(ask(Command::SetFreqPoint, {0, 2}).status, Status::Ok);
    EXPECT_EQ(ask(Command::GetFreqPoint).fields, (std::vector<uint8_t>{0, 2}));
    // The level set on output port 2 is read back through GetInPort with the same number, while
    // port 0 keeps its 0.
    ASSERT_EQ(ask(Command::SetOutPort, {2, 1}).status, Status::Ok);
    EXPECT_EQ(ask(Command::GetInPort, {2}).fields, (std::vector<uint8_t>{1}));
    EXPECT_EQ(ask(Command::GetInPort, {0}).fields, (std::vector<uint8_t>{0}));
    const std::vector<uint8_t> network = {10, 0, 0, 7, 255, 0, 0, 0, 10, 0, 0, 1, 0x00, 0x64};
    ASSERT_EQ(ask(Command::SetIntrnetAccess, network).status, Status::Ok);
    EXPECT_EQ(ask(Command::GetIntrnetAccess).fields, network);
    ASSERT_EQ(ask(Command::SetSingleFastTagMode, {0}).status, Status::Ok);
    EXPECT_EQ(ask(Command::GetSingleFastTagMode).fields, (std::vector<uint8_t>{0}));
}

TEST_F(CommandHandlerTest, ParameterMemoryKeepsWritesAndItsReadOnlyBytes)
{
    EXPECT_EQ(ask(Command::GetParameter, concat({u16(16), u16(6)})).fields,
              (std::vector<uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    EXPECT_EQ(ask(Command::GetParameter, concat({u16(176), u16(6)})).fields,
              std::vector<uint8_t>(Reader::kDefaultMac.begin(), Reader::kDefaultMac.end()));
    ASSERT_EQ(ask(Command::SetParameter, concat({u16(144), u16(3), {2, 7, 9}})).status, Status::Ok);
    EXPECT_EQ(ask(Command::GetParameter, concat({u16(144), u16(3)})).fields, (std::vector<uint8_t>{2, 7, 9}));
    // 250 + 6 = 256 ends exactly at the end of the memory, so this write is still accepted.
    ASSERT_EQ(ask(Command::SetParameter, concat({u16(250), u16(6), std::vector<uint8_t>(6, 1)})).status, Status::Ok);
    // A refused write changes nothing, not even the bytes before the read-only ones.
    ASSERT_EQ(ask(Command::SetParameter, concat({u16(14), u16(4), {9, 9, 9, 9}})).status, Status::ReadOnly);
    // The refused write covered bytes 14 to 17, and the read-only ones start at 16. Bytes 14 and
    // 15 still being 0 shows that the whole range is checked before anything is stored.
    EXPECT_EQ(ask(Command::GetParameter, concat({u16(14), u16(2)})).fields, (std::vector<uint8_t>{0, 0}));
}

TEST_F(CommandHandlerTest, InventoryFillsTheBufferAndFetchesAtMost16)
{
    // A separate reader with 40 tags, enough to need more than one fetch; the fixture's own three
    // tags are not involved.
    Exchange big(randomTags(40, 2));
    Answer inventory = big.ask(Command::MultiTagInventory);
    ASSERT_EQ(inventory.status, Status::Ok);
    EXPECT_EQ(inventory.fields, (std::vector<uint8_t>{40, 0, 0, 0}));

    size_t fetched = 0;
    // The fetches return 16, 16, 8 and 0 records. Index 40 is just past the last record and still
    // answers Ok, with an empty list.
    for (uint32_t index : {0u, 16u, 32u, 40u}) {
        Answer fetch = big.ask(Command::GetTagData, {uint8_t(index), 0, 0, 0});
        ASSERT_EQ(fetch.status, Status::Ok);
        EXPECT_EQ(fetch.fields[0], static_cast<uint8_t>(wire::RecordKind::Inventory));
        // The fields start with the record kind and the record count, so the records begin at the
        // third byte.
        wire::PayloadReader records(std::span(fetch.fields).subspan(2));
        for (int i = 0; i < fetch.fields[1]; ++i) {
            auto record = wire::readTagRecord(records);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->data.size(), 12u);
        }
        // Bytes left over would mean that the count and the records disagree.
        EXPECT_TRUE(records.consumedExactly());
        fetched += fetch.fields[1];
        EXPECT_EQ(fetch.fields[1], std::min<size_t>(16, 40 - index));
    }
    EXPECT_EQ(fetched, 40u);

    ASSERT_EQ(big.ask(Command::ClearBuffer).status, Status::Ok);
    // After clearing, the kind is 0 as well as the count, unlike the empty fetch at index 40,
    // which still reports Inventory.
    EXPECT_EQ(big.ask(Command::GetTagData, {0, 0, 0, 0}).fields, (std::vector<uint8_t>{0, 0}));
}

TEST_F(CommandHandlerTest, MultiTagReadAndWriteLeaveOutTagsTheyCannotAccess)
{
    // The second tag has an access password: multi-tag commands use 00000000 and skip it.
    Answer read =
        ask(Command::MultiTagRead, concat({{4 | 8}, u16(0), u16(0), u16(0), u16(0), u16(0), u16(2), u16(1), u16(2)}));
    ASSERT_EQ(read.status, Status::Ok);
    EXPECT_EQ(read.fields, (std::vector<uint8_t>{2, 0, 0, 0}));
    Answer fetch = ask(Command::GetTagData, {0, 0, 0, 0});
    ASSERT_EQ(fetch.fields[0], static_cast<uint8_t>(wire::RecordKind::Read));
    wire::PayloadReader records(std::span(fetch.fields).subspan(2));
    auto first = wire::readTagRecord(records);
    ASSERT_TRUE(first);
    // The record is 20 bytes: the 12 EPC bytes, then two TID words from word 0, then two user
    // words from word 1, as the last two start and count pairs of the request ask.
    EXPECT_EQ(
        std::vector<uint8_t>(first->data.begin(), first->data.end()),
        (std::vector<uint8_t>{0xE2, 0x00, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 1, 0xE2, 0x80, 0x11, 0x05, 0, 0, 0, 0}));

    Answer write = ask(Command::MultiTagWrite, concat({{3}, u16(3), {1, 0xAB, 0xCD}}));
    ASSERT_EQ(write.status, Status::Ok);
    EXPECT_EQ(write.fields, (std::vector<uint8_t>{2, 0, 0, 0}));
    std::vector<uint16_t> words;
    // Reads the tags directly, past the handler, to see what the write really did. Tag 1 needs its
    // own password for this, and its word 3 must still be 0.
    ASSERT_EQ(reader_.field.tag(2).read(Bank::User, 0, 3, 1, words), TagResult::Ok);
    EXPECT_EQ(words, (std::vector<uint16_t>{0xABCD}));
    ASSERT_EQ(reader_.field.tag(1).read(Bank::User, 0x11223344, 3, 1, words), TagResult::Ok);
    EXPECT_EQ(words, (std::vector<uint16_t>{0}));
}

TEST_F(CommandHandlerTest, SingleTagCommandsActOnTheStrongestOrSelectedTag)
{
    // Tag 0 (loss 10) is the strongest.
    Answer read = ask(Command::SecRead, {1, 0, 0, 0, 0, 2, 0, 6});
    // The request reads bank 1 from word 2, after the CRC and PC words, for six words: the whole
    // EPC.
    ASSERT_EQ(read.status, Status::Ok);
    EXPECT_EQ(read.fields, (std::vector<uint8_t>{0xE2, 0x00, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 1}));

    // Select the tag ending in 0002 and read its access password with the right password.
    ASSERT_EQ(ask(Command::SecSelectConfig, {1, 1, 7, 0, 1, 0x00, 0x02}).status, Status::Ok);
    // The access password lies in words 2 and 3 of bank 0. The select matched word 7 of the EPC
    // bank, which is the last EPC word because the EPC starts at word 2.
    EXPECT_EQ(ask(Command::SecRead, {0, 0x11, 0x22, 0x33, 0x44, 2, 0, 2}).fields,
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(ask(Command::SecRead, {0, 0, 0, 0, 0, 2, 0, 2}).status, Status::WrongPassword);
    EXPECT_EQ(ask(Command::KillTag, {0x55, 0x66, 0x77, 0x88}).status, Status::Ok);
    // The selection still names the killed tag, so the answer is NoTag; the command does not fall
    // back to the strongest remaining one.
    EXPECT_EQ(ask(Command::SecRead, {1, 0x11, 0x22, 0x33, 0x44, 2, 0, 1}).status, Status::NoTag);

    // A first byte of 0 switches the selection off, so the following commands reach tag 0 again.
    ASSERT_EQ(ask(Command::SecSelectConfig, {0, 0, 0, 0, 0}).status, Status::Ok);
    // Tag 0 has a zero kill password, and a zero password must not kill even though it matches.
    EXPECT_EQ(ask(Command::KillTag, {0, 0, 0, 0}).status, Status::KillFailed);
    EXPECT_EQ(ask(Command::SecWrite, {3, 0, 0, 0, 0, 3, 0, 1, 0x12, 0x34}).status, Status::Ok);
    EXPECT_EQ(ask(Command::SecWrite, {3, 0, 0, 0, 0, 4, 0, 1, 0x12, 0x34}).status, Status::MemoryOverrun);
    // The lock comes after a successful write, so the later refusal is due to the lock alone.
    // Reading stays possible and still gives 0x1234.
    EXPECT_EQ(ask(Command::SecLock, {0, 0, 0, 0, 0, 3}).status, Status::Ok);
    EXPECT_EQ(ask(Command::SecWrite, {3, 0, 0, 0, 0, 3, 0, 1, 0x12, 0x34}).status, Status::MemoryLocked);
    EXPECT_EQ(ask(Command::SecRead, {3, 0, 0, 0, 0, 3, 0, 1}).fields, (std::vector<uint8_t>{0x12, 0x34}));

    // At power 5 on all four values even the tag with the smallest loss is out of reach.
    ASSERT_EQ(ask(Command::SetRfPower, {5, 5, 5, 5}).status, Status::Ok);
    EXPECT_EQ(ask(Command::SecRead, {1, 0, 0, 0, 0, 2, 0, 1}).status, Status::NoTag);
}

TEST_F(CommandHandlerTest, ATagWhoseEpcLengthWasWrittenToZeroIsLeftOutOfInventory)
{
    // PC word with length 0, written to the strongest tag.
    ASSERT_EQ(ask(Command::SecWrite, {1, 0, 0, 0, 0, 1, 0, 1, 0x00, 0x00}).status, Status::Ok);
    // Three tags are present, but only the two whose EPC length is intact are counted.
    EXPECT_EQ(ask(Command::MultiTagInventory).fields, (std::vector<uint8_t>{2, 0, 0, 0}));
    Answer fetch = ask(Command::GetTagData, {0, 0, 0, 0});
    ASSERT_EQ(fetch.fields[1], 2);
    wire::PayloadReader records(std::span(fetch.fields).subspan(2));
    // The order matters: each readTagRecord moves the reader on by one record, and && evaluates
    // from left to right, so the end is checked after exactly two.
    EXPECT_TRUE(wire::readTagRecord(records) && wire::readTagRecord(records) && records.consumedExactly());
}
