#include "store/LocalUserRecord.h"

#include "tests/common/TableSupport.h"

using namespace store;
using testing_support::Hex;

namespace {

// Name and password each follow their own length byte, and a zero where a name length is due ends
// the list. After bob, the first 00 is his empty password and the second is the end.
TEST(LocalUserRecord, StoredLayout) {
    const struct {
        const char* what;
        std::vector<LocalMailUser> users;
        const char* bytes;
    } cases[] = {
        {"none", {}, "00"},
        {"one", {{"ann", "pw12"}}, "03 61 6E 6E 04 70 77 31 32 00"},
        {"an empty password", {{"ann", "pw12"}, {"bob", ""}}, "03 61 6E 6E 04 70 77 31 32 03 62 6F 62 00 00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeLocalUsers(c.users), Hex(c.bytes)) << c.what;
        EXPECT_EQ(DecodeLocalUsers(Hex(c.bytes)), c.users) << c.what;
    }
}

// Decoding stops at the first user it cannot read whole and keeps those before it, so a name is
// not returned without its password. A missing terminator alone loses nothing.
TEST(LocalUserRecord, DamagedValuesDecodeToTheirWholeUsers) {
    const struct {
        const char* what;
        const char* bytes;
        std::vector<LocalMailUser> users;
    } cases[] = {
        {"no terminator", "01 61 01 62", {{"a", "b"}}},
        {"second cut in its name", "01 61 01 62 05 63 64 00", {{"a", "b"}}},
        {"second without its password", "01 61 01 62 01 63", {{"a", "b"}}},
        {"negative length", "01 61 01 62 80 63 00 00", {{"a", "b"}}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeLocalUsers(Hex(c.bytes)), c.users) << c.what;
}

} // namespace
