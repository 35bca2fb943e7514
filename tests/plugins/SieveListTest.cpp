// The sample URL filter's list: which patterns it takes, how they match, and how the list is
// stored below the key the product passes.

#include "plugins/tyrsieve/SieveList.h"

#include "tests/common/TestSupport.h"

#include <gmock/gmock.h>

namespace {

using namespace tyrsieve;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Sz;

const std::string kKey = "Software\\Norvo\\Gateway\\3.0\\UrlSieve";

// An empty result means the pattern is taken; other text means it is refused. A single pattern may
// have up to 255 characters.
TEST(SieveList, PatternsItTakesAndRefuses) {
    std::vector<std::string> list = {"*.ads.example"};
    EXPECT_EQ(CheckPattern("tracker.example.net", list), "");
    EXPECT_EQ(CheckPattern("*", list), "");
    EXPECT_NE(CheckPattern("", list), "");
    EXPECT_NE(CheckPattern("two words", list), "");
    EXPECT_NE(CheckPattern("a;b", list), "") << "the separator of the stored list";
    EXPECT_NE(CheckPattern("*.ADS.example", list), "") << "already there, whatever the case";
    EXPECT_NE(CheckPattern(std::string(256, 'a'), list), "");
    EXPECT_EQ(CheckPattern(std::string(255, 'a'), list), "");
    // The stored text must fit the 4096 bytes a reader takes.
    std::vector<std::string> big(16, std::string(250, 'a'));
    // Different first letters, a to p, keep the sixteen from being duplicates. Joined they take 16
    // * 250 + 15 separators = 4015 bytes; one more separator and 100 letters make 4116, so the
    // refusal comes from the total and not from the new pattern's own length.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i][0] = static_cast<char>('a' + i);
    EXPECT_NE(CheckPattern(std::string(100, 'z'), big), "");
}

// A star stands for a run of characters, dots included, which may be empty. The pattern must cover
// the whole host, without regard to case. The dot in *.ads.example is literal, so the bare
// ads.example does not match.
TEST(SieveList, Matching) {
    const struct {
        const char* pattern;
        const char* host;
        bool matches;
    } cases[] = {
        {"*.ads.example", "x.ads.example", true},
        {"*.ads.example", "ads.example", false},
        {"*.ads.example", "A.B.ADS.Example", true},
        {"tracker.*", "tracker.example.net", true},
        {"tracker.*", "mytracker.example", false},
        {"*", "", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
        {"exact.host", "exact.host", true},
        {"exact.host", "exact.hostx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatternMatches(c.pattern, c.host), c.matches) << c.pattern << " / " << c.host;
}

TEST(SieveList, JoinAndSplit) {
    EXPECT_EQ(JoinPatterns({"a", "b.c"}), "a;b.c");
    EXPECT_EQ(JoinPatterns({}), "");
    // Empty pieces are dropped, so doubled or trailing separators yield no empty pattern.
    EXPECT_THAT(SplitPatterns("a;;b.c;"), ElementsAre("a", "b.c"));
    EXPECT_THAT(SplitPatterns(""), IsEmpty());
}

class SieveStoreTest : public testing_support::StoreTest {};

TEST_F(SieveStoreTest, StoredBelowTheKeyItIsGiven) {
    EXPECT_THAT(LoadPatterns(Registry(), kKey), IsEmpty()) << "no key yet";
    ASSERT_TRUE(SavePatterns(Registry(), kKey, {"*.ads.example", "tracker.example.net"}));
    EXPECT_EQ(Get(kKey, "BlockedHosts"), Sz("*.ads.example;tracker.example.net"));
    EXPECT_THAT(LoadPatterns(Registry(), kKey), ElementsAre("*.ads.example", "tracker.example.net"));
    // An empty list is stored as an empty string, the value itself stays, and it reads back as no
    // patterns.
    ASSERT_TRUE(SavePatterns(Registry(), kKey, {}));
    EXPECT_EQ(Get(kKey, "BlockedHosts"), Sz(""));
    EXPECT_THAT(LoadPatterns(Registry(), kKey), IsEmpty());
}

// The bytes hold a valid list, so they would load as two patterns if the type were ignored.
TEST_F(SieveStoreTest, AValueOfAnotherTypeReadsAsEmpty) {
    Put(kKey, "BlockedHosts", platform::REG_BINARY, testing_support::Bytes("a;b"));
    EXPECT_THAT(LoadPatterns(Registry(), kKey), IsEmpty());
}

} // namespace
