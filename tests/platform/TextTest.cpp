#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(DecimalValue, ReadsLikeTheCRuntime) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"8080", 8080}, {"  25", 25}, {"-3x", -3},   {"+7", 7},
                 {"FTP", 0},     {"", 0},      {"12 34", 12}, {"4294967297", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(DecimalValue(c.text), c.value) << c.text;
}

TEST(FormatMessageText, FillsPlaceholdersByPosition) {
    EXPECT_EQ(FormatMessageText("The port %1 is in use by %2.", {"25", "SMTP"}), "The port 25 is in use by SMTP.");
    EXPECT_EQ(FormatMessageText("%2%1%3", {"a", "b"}), "ba%3");
    EXPECT_EQ(FormatMessageText("100%", {}), "100%");
}

TEST(CompareNoCase, FoldsAsciiOnly) {
    EXPECT_EQ(CompareNoCase("Resources", "RESOURCES"), 0);
    EXPECT_LT(CompareNoCase("1090", "25"), 0);
    EXPECT_LT(CompareNoCase("25", "7000"), 0);
    EXPECT_NE(CompareNoCase("\xC4", "\xE4"), 0);
}
