// The console entry points' records, byte for byte, against sentinel-filled buffers.

#include "service/ConsoleEntryPoints.h"

#include "service/ServiceController.h"
#include "tests/admin/AdminTestSupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <unistd.h>

namespace admin_test {
namespace {

using namespace service;
using testing_support::Hex;

// Fills the bytes a call might write, so that an unwanted write shows up in the comparison.
constexpr std::uint8_t kSentinel = 0xCD;

// The size field is given apart from the real size, so a test can claim a wrong size in a buffer
// that is large enough. The size must be at least 4 to hold the field.
std::vector<std::uint8_t> Record(std::size_t size, std::uint32_t sizeField) {
    std::vector<std::uint8_t> r(size, kSentinel);
    auto field = Dword(sizeField);
    std::copy(field.begin(), field.end(), r.begin());
    return r;
}

/// `text` as 16-bit little-endian characters with a terminator.
std::vector<std::uint8_t> Wide(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// The range must lie inside the record; nothing here checks it.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& r, std::size_t offset, std::size_t n) {
    return {r.begin() + static_cast<std::ptrdiff_t>(offset), r.begin() + static_cast<std::ptrdiff_t>(offset + n)};
}

class ConsoleEntryPointsTest : public AdminTest {};

TEST_F(ConsoleEntryPointsTest, ServiceInformationRecordHoldsItsFieldsByteForByte) {
    auto r = Record(184, 184);
    EXPECT_EQ(QueryServiceInfo(r.data()), 0u);
    // Starts from the same sentinels, so bytes that no put covers, such as the unused tails of
    // both texts, must come back untouched.
    auto expected = Record(184, 184);
    auto put = [&](std::size_t offset, const std::vector<std::uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    put(4, Hex("03 00 00 00"));
    put(8, Hex("07 01 00 00"));
    put(16, Hex("00 04 00 00")); // the word at 20 is not written
    put(24, Hex("00 00 00 00"));
    put(28, Hex("84 00 00 00"));
    put(32, Hex("00 00 00 FF"));
    put(36, Hex("85 00 00 00"));
    // This field has room for 21 characters, bytes 40 to 81. The text and its terminator take 28
    // bytes and end at 67.
    put(40, Wide("Norvo Gateway"));                    // no padding after the terminator
    put(82, Wide("Norvo Gateway Server Version 3.1")); // 33 characters of 51
    EXPECT_EQ(r, expected);
}

TEST_F(ConsoleEntryPointsTest, ServiceInformationOfAnotherSizeIsLeftAlone) {
    for (std::uint32_t size : {183u, 185u, 0u}) {
        // Larger than the 184 bytes of a full record, so a mistaken write would stay in bounds and
        // fail the comparison.
        auto r = Record(200, size);
        EXPECT_EQ(QueryServiceInfo(r.data()), 0u);
        EXPECT_EQ(r, Record(200, size)) << size;
    }
    EXPECT_EQ(QueryServiceInfo(nullptr), 0u);
}

TEST_F(ConsoleEntryPointsTest, DiscoverFillsNameCommentAndState) {
    auto r = Record(1036, 1036);
    std::uint32_t bufferSize = 1036, count = 0;
    EXPECT_EQ(DiscoverServers(r.data(), &bufferSize, &count), 0u);
    EXPECT_EQ(count, 1u);
    char host[HOST_NAME_MAX + 1] = {};
    // gethostname need not terminate a name it cuts; holding back one byte of the zeroed buffer
    // keeps a terminator there.
    gethostname(host, sizeof host - 1);
    // The name field covers bytes 4 to 517, the comment starts at 518, and the state takes the
    // last four bytes.
    EXPECT_EQ(Slice(r, 4, Wide(host).size()), Wide(host));
    EXPECT_EQ(Slice(r, 518, 66), Wide("Norvo Gateway Server Version 3.1"));
    EXPECT_EQ(Slice(r, 1032, 4), Dword(GatewayStopped));
}

TEST_F(ConsoleEntryPointsTest, DiscoverWithAnotherBufferSizeOrSizeField) {
    auto r = Record(1036, 1036);
    // One byte short: the call returns the size it needs, and the count, preset to 7, must still
    // become 1.
    std::uint32_t bufferSize = 1035, count = 7;
    EXPECT_EQ(DiscoverServers(r.data(), &bufferSize, &count), 1036u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(r, Record(1036, 1036));

    // With enough room but a wrong size field, the call returns 0 and counts one server, yet
    // leaves the record alone.
    auto wrongField = Record(1036, 1000);
    bufferSize = 1036;
    count = 7;
    EXPECT_EQ(DiscoverServers(wrongField.data(), &bufferSize, &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(wrongField, Record(1036, 1000));
}

TEST_F(ConsoleEntryPointsTest, ServerInformationCutsTheNameToItsField) {
    std::u16string longName(300, u'x');
    auto r = Record(1036, 1036);
    EXPECT_EQ(QueryServerInfo(longName.c_str(), r.data()), 0u);
    // The 514 bytes hold 256 characters and a terminator, so 44 of the 300 letters are cut.
    EXPECT_EQ(Slice(r, 4, 514), Wide(std::string(256, 'x')));
    EXPECT_EQ(Slice(r, 518, 66), Wide("Norvo Gateway Server Version 3.1"));
    // The comment ends at 518 + 66 = 584, and the rest of its field is not padded.
    EXPECT_EQ(r[584], kSentinel);

    auto other = Record(1036, 1037);
    EXPECT_EQ(QueryServerInfo(u"server", other.data()), 0u);
    EXPECT_EQ(other, Record(1036, 1037));
}

TEST_F(ConsoleEntryPointsTest, PauseOnThisPlatformLeavesTheStateAsItWas) {
    int state = -1;
    // The call returns 0 although nothing was paused, so only the state it hands back tells the
    // outcome.
    EXPECT_EQ(ChangeServiceState(RequestPause, &state, 0, nullptr), 0u);
    EXPECT_EQ(state, GatewayStopped);
}

} // namespace
} // namespace admin_test
