// The Allowed Connections page's settings without a window: the group table's save, and the
// "Default Group" the page creates when the table has none.

#include "settings/GroupsSettings.h"

#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace admin_test {
namespace {

using namespace admin;
using testing_support::Hex;

class GroupsSettingsTest : public AdminTest {};

TEST_F(GroupsSettingsTest, GroupsOnAnEmptyStoreSaveASingleZeroByte) {
    store::CreateConfigKey(store::kResourcesSuffix);
    store::CreateConfigKey(store::kSecuritySuffix);
    GroupsSettings g;
    EXPECT_TRUE(g.SaveSettings());
    EXPECT_EQ(GetValue("\\Resources", "TyrGroups"), Hex("00"));
}

// With no group listed the page creates "Default Group" (members by address), with the ranges a
// script stored for it when the load could read them.
TEST_F(GroupsSettingsTest, TheFirstGroupIsCreatedOnlyWhenThereIsNone) {
    store::CreateConfigKey(store::kResourcesSuffix);
    store::CreateConfigKey(store::kSecuritySuffix);
    const struct {
        const char* what;
        std::optional<std::vector<std::uint8_t>> stored; // "Default Group"'s address value
        std::vector<store::AddressRange> ranges;
    } cases[] = {
        {"nothing stored", std::nullopt, {}},
        // 10.0.0.1 to 10.0.0.9, To first.
        {"one range stored", Hex("01 00 00 00 09 00 00 0A 01 00 00 0A"), {{0x0A000001, 0x0A000009}}},
        {"too long to be read", std::vector<std::uint8_t>(store::kMaxValueBytes + 1, 0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored)
            Put(Key("\\Resources\\Security"), "Default Group", platform::REG_BINARY, *c.stored);
        else
            DeleteValue("\\Resources\\Security", "Default Group");
        GroupsSettings g;
        ASSERT_EQ(g.groups.Count(), 0u);
        g.EnsureFirstGroup();
        ASSERT_EQ(g.groups.Count(), 1u);
        const store::AccessGroup& group = g.groups.Group(0);
        EXPECT_EQ(group.Name(), "Default Group");
        EXPECT_EQ(group.logonFlag, 0);
        ASSERT_EQ(group.rangeCount, static_cast<std::int32_t>(c.ranges.size()));
        for (std::size_t i = 0; i < c.ranges.size(); ++i)
            EXPECT_EQ((store::AddressRange{group.rangeFrom[i], group.rangeTo[i]}), c.ranges[i]) << i;

        // A table that holds a group keeps it as it is.
        g.groups.Group(0).SetName("Office");
        g.EnsureFirstGroup();
        EXPECT_EQ(g.groups.Count(), 1u);
        EXPECT_EQ(g.groups.Group(0).Name(), "Office");
    }
}

} // namespace
} // namespace admin_test
