// The Allowed Connections page's settings without a window: the group table's save.

#include "settings/GroupsSettings.h"

#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace admin_test
