// The rules of the sized records, shown on a record that has grown by a field: what an older caller (a
// smaller size) gets and gives, and what a newer one (a larger size) gets and may not give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "reader/SizedRecord.h"

namespace {

using korvan::reader::readSizedRecord;
using korvan::reader::sizedRecordSize;
using korvan::reader::writeSizedRecord;

struct First { // the record as a first version had it
    std::uint32_t size;
    std::int32_t a;
};
struct Grown { // the same record one version later
    std::uint32_t size;
    std::int32_t a;
    std::int32_t b;
};
constexpr unsigned char kUntouched = 0xEE;

std::vector<unsigned char> callersRecord(std::uint32_t size, std::size_t bytes, unsigned char fill)
{
    std::vector<unsigned char> record(bytes, fill);
    std::memcpy(record.data(), &size, sizeof size);
    return record;
}

} // namespace

TEST(SizedRecord, SizesBelowTheFirstVersionOrBeyondAnyRecordAreRefused)
{
    const struct {
        std::uint32_t size;
        std::uint32_t taken;
    } cases[] = {{0, 0}, {sizeof(First) - 1, 0}, {sizeof(First), sizeof(First)}, {65536, 65536}, {65537, 0}};
    for (const auto &c : cases) {
        const auto record = callersRecord(c.size, 4, 0);
        EXPECT_EQ(sizedRecordSize(record.data(), sizeof(First)), c.taken) << c.size;
    }
}

TEST(SizedRecord, AnOlderCallerGetsAndGivesOnlyTheFieldsItKnows)
{
    auto record = callersRecord(sizeof(First), sizeof(Grown), kUntouched);
    writeSizedRecord(Grown{sizeof(Grown), 7, 9}, record.data(), sizeof(First));
    First got;
    std::memcpy(&got, record.data(), sizeof got);
    EXPECT_EQ(got.size, sizeof(First)) << "the caller's size stays";
    EXPECT_EQ(got.a, 7);
    EXPECT_EQ(record[sizeof(First)], kUntouched) << "b is beyond the caller's record";

    Grown taken{sizeof(Grown), 0, 42}; // b holds its default
    ASSERT_TRUE(readSizedRecord(record.data(), sizeof(First), taken));
    EXPECT_EQ(taken.a, 7);
    EXPECT_EQ(taken.b, 42) << "a field the caller does not know keeps its default";
    EXPECT_EQ(taken.size, sizeof(Grown));
}

TEST(SizedRecord, ANewerCallerGetsOurFieldsAndMayGiveNoFieldWeLack)
{
    constexpr std::uint32_t kNewer = sizeof(First) + 8;
    auto record = callersRecord(kNewer, kNewer, kUntouched);
    writeSizedRecord(First{sizeof(First), 7}, record.data(), kNewer);
    Grown got;
    std::memcpy(&got, record.data(), sizeof got);
    EXPECT_EQ(got.size, kNewer);
    EXPECT_EQ(got.a, 7);
    EXPECT_EQ(record[sizeof(First)], kUntouched) << "a field this library lacks stays as it was";

    record = callersRecord(kNewer, kNewer, 0);
    First taken{};
    ASSERT_TRUE(readSizedRecord(record.data(), kNewer, taken)) << "zero beyond ours: nothing asked of us";
    record[kNewer - 1] = 1;
    EXPECT_FALSE(readSizedRecord(record.data(), kNewer, taken)) << "a field set that this library cannot honour";
}
