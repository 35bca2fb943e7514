/*
 * Checks how GetScriptVariable and SetScriptVariable find, replace, append and cut variables in a
 * script host's block of fixed-width name and value slots. Callers pass a bare keyword, which is
 * matched against slots holding it between percent signs; a set overwrites the lowest match or
 * appends a slot and raises variableCount. The limits come from the block's own fields and the
 * caller's buffer size. The tables start out filled with a sentinel, so a test can also tell which
 * bytes a call left alone.
 */
#include "access/InstallerVariableBlock.h"
#include "tests/access/TestBlock.h"

#include <gtest/gtest.h>
#include <string>

using namespace hlp;
using hlp_test::TestBlock;

namespace {

std::string Get(TestBlock& b, const char* keyword, std::size_t outSize = 256) {
    // The buffer starts full of 'x', so an empty result shows that the call wrote a NUL and did
    // not just leave the buffer alone.
    std::string out(outSize, 'x');
    GetScriptVariable(b.Get(), keyword, out.data(), out.size());
    return std::string(out.c_str());
}

TEST(HlpVariableBlock, SettingAnExistingVariableReplacesItsValue) {
    TestBlock b{{"WEBPORT", "8080"}, {"FTPPORT", "21"}};
    SetScriptVariable(b.Get(), "WEBPORT", "3128");
    EXPECT_EQ(b.Count(), 2u);
    EXPECT_EQ(b.Value("WEBPORT"), "3128");
    EXPECT_EQ(Get(b, "WEBPORT"), "3128");
}

TEST(HlpVariableBlock, NewVariablesAreAppendedUntilTheTableIsFull) {
    // Storage for three slots, a table of two: the third slot lies just past the host's tables.
    TestBlock b(3, 32, 16);
    // Lowered after construction, so a write past the host's table would land in memory the test
    // owns and show up as changed sentinels.
    b.Get()->maxVariables = 2;
    SetScriptVariable(b.Get(), "A", "1");
    SetScriptVariable(b.Get(), "B", "2");
    SetScriptVariable(b.Get(), "C", "3");
    EXPECT_EQ(b.Count(), 2u);
    EXPECT_EQ(b.Keywords(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Get(b, "C"), "");
    // The third slot's bytes stay as they were.
    EXPECT_EQ(std::string(b.NameSlot(2), 32), std::string(32, TestBlock::kSentinel));
    EXPECT_EQ(std::string(b.ValueSlot(2), 16), std::string(16, TestBlock::kSentinel));
}

TEST(HlpVariableBlock, LookupIsExactCaseSensitiveAndNeedsThePercentSigns) {
    TestBlock b;
    // Three near misses: wrong case, no percent signs, a trailing blank. None matches, so the set
    // appends a fourth slot at index 3.
    b.Add("%webport%", "1");
    b.Add("WEBPORT", "2");
    b.Add("%WEBPORT %", "3");
    EXPECT_EQ(Get(b, "WEBPORT"), "");
    SetScriptVariable(b.Get(), "WEBPORT", "4");
    EXPECT_EQ(b.Count(), 4u);
    EXPECT_EQ(b.NameAt(3), "%WEBPORT%");
}

TEST(HlpVariableBlock, TheLowerOfTwoEqualSlotsIsReadAndWritten) {
    TestBlock b;
    b.Add("%X%", "low");
    b.Add("%X%", "high");
    EXPECT_EQ(Get(b, "X"), "low");
    SetScriptVariable(b.Get(), "X", "new");
    EXPECT_EQ(b.ValueAt(0), "new");
    EXPECT_EQ(b.ValueAt(1), "high");
}

TEST(HlpVariableBlock, MissingVariableReadsEmpty) {
    TestBlock b;
    EXPECT_EQ(Get(b, "NOTHERE"), "");
}

TEST(HlpVariableBlock, KeywordLongerThanTheNameWorkAreaIsNeitherReadNorWritten) {
    // With two percent signs and the NUL, 29 letters need 32 bytes and 30 need 33. The name slots
    // are 64 wide, so the slot is not what stops the longer one.
    const std::string k29(29, 'K'), k30(30, 'K');
    TestBlock b(8, 64);
    b.Add("%" + k30 + "%", "stored");
    EXPECT_EQ(Get(b, k30.c_str()), "");
    SetScriptVariable(b.Get(), k30.c_str(), "x");
    EXPECT_EQ(b.Count(), 1u);
    EXPECT_EQ(b.ValueAt(0), "stored");

    SetScriptVariable(b.Get(), k29.c_str(), "fits");
    EXPECT_EQ(b.Count(), 2u);
    EXPECT_EQ(b.NameAt(1), "%" + k29 + "%");
    EXPECT_EQ(Get(b, k29.c_str()), "fits");
}

TEST(HlpVariableBlock, ValuesAreCutToTheSlotAndNothingPastItIsWritten) {
    TestBlock b(4, 32, 8);
    SetScriptVariable(b.Get(), "V", "0123456789");
    EXPECT_EQ(b.ValueAt(0), "0123456");
    EXPECT_EQ(b.Values()[7], '\0');
    EXPECT_EQ(b.Values()[8], TestBlock::kSentinel); // the next slot is untouched
}

TEST(HlpVariableBlock, ReadsAreCutToTheCallersBuffer) {
    TestBlock b{{"V", "0123456789"}};
    // Six bytes are offered, giving five characters and the NUL; the '#' behind them must survive.
    std::string out(6, 'x');
    out.push_back('#');
    GetScriptVariable(b.Get(), "V", out.data(), 6);
    EXPECT_EQ(std::string(out.c_str()), "01234");
    EXPECT_EQ(out[6], '#');
}

TEST(HlpVariableBlock, ASlotWithoutItsNulIsReadOnlyToItsWidth) {
    TestBlock b(2, 32, 4);
    b.Add("%V%", "");
    // The following slot holds sentinels, so a read that ignored the width would return more than
    // "abcd".
    std::memcpy(b.ValueSlot(0), "abcd", 4); // fills the slot, no NUL
    EXPECT_EQ(Get(b, "V"), "abcd");
}

TEST(HlpVariableBlock, ANameThatDoesNotFitANameSlotIsNotAppended) {
    TestBlock b(4, 8);
    SetScriptVariable(b.Get(), "LONGNAME", "x"); // "%LONGNAME%" needs 11 bytes
    EXPECT_EQ(b.Count(), 0u);
    EXPECT_EQ(b.Names()[0], TestBlock::kSentinel);
    SetScriptVariable(b.Get(), "SHORT", "x"); // "%SHORT%" and its NUL: 8 bytes
    EXPECT_EQ(b.Count(), 1u);
}

TEST(HlpVariableBlock, ACountAboveTheMaximumIsWalkedOnlyAsFarAsTheTables) {
    TestBlock b(2);
    b.Add("%A%", "1");
    b.Add("%B%", "2");
    // The search stops after the two real slots. The set finds no room and leaves the wrong count
    // as it is.
    b.Get()->variableCount = 1000;
    EXPECT_EQ(Get(b, "B"), "2");
    EXPECT_EQ(Get(b, "C"), "");
    SetScriptVariable(b.Get(), "C", "3");
    EXPECT_EQ(b.Get()->variableCount, 1000u);
}

TEST(HlpVariableBlock, NullTablesAndArgumentsAreHarmless) {
    InstallerVariableBlock empty{};
    // Starts non-empty so that "" shows the call wrote to it. With a null block, returning at all
    // is what is tested.
    char out[4] = "xyz";
    GetScriptVariable(&empty, "A", out, sizeof out);
    EXPECT_STREQ(out, "");
    SetScriptVariable(&empty, "A", "1");
    EXPECT_EQ(empty.variableCount, 0u);
    GetScriptVariable(nullptr, "A", out, sizeof out);
    SetScriptVariable(nullptr, "A", "1");
    TestBlock b;
    SetScriptVariable(b.Get(), nullptr, "1");
    SetScriptVariable(b.Get(), "A", nullptr);
    EXPECT_EQ(b.Count(), 0u);
}

} // namespace
