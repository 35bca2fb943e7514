#include "store/ConfigStore.h"

#include "tests/common/TestSupport.h"

using namespace store;
using namespace platform;
using testing_support::Bytes;
using testing_support::Hex;

namespace {

class ConfigStoreTest : public testing_support::StoreTest {};

TEST_F(ConfigStoreTest, PathRule) {
    EXPECT_EQ(ConfigKeyPath(""), "Software\\Norvo\\Gateway\\3.0");
    EXPECT_EQ(ConfigKeyPath("\\Resources\\Security"), "Software\\Norvo\\Gateway\\3.0\\Resources\\Security");
    EXPECT_EQ(ConfigKeyPath(std::string(511 - 26, 'x')).size(), 511u);
    EXPECT_EQ(ConfigKeyPath(std::string(512 - 26, 'x')), ""); // would not fit the 512-byte buffer
}

} // namespace
