// The Resources page's settings without a window: the resource records' save.

#include "settings/ResourcesSettings.h"

#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"

#include <gtest/gtest.h>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;

class ResourcesSettingsTest : public AdminTest {};

TEST_F(ResourcesSettingsTest, ResourcesSaveWritesDefaultGroupThenResources) {
    store::CreateConfigKey(store::kResourcesSuffix);
    ResourcesSettings r;
    EXPECT_TRUE(r.SaveSettings());
    EXPECT_THAT(ValueNames("\\Resources"), ElementsAre("Default Group", "Resources"));
}

} // namespace
} // namespace admin_test
