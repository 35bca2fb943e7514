// The configuration store over a settings store file that cannot be used: a case of the Linux
// build only, where the store is a file.

#include "store/ConfigStore.h"

#include "tests/common/TableSupport.h"

#include <cstdio>

using namespace store;
using namespace platform;

namespace {

class StoreFileTest : public testing_support::StoreTest {};

TEST_F(StoreFileTest, UnusableStoreFailsEveryOperationQuietly) {
    testing_support::TempDir dir;
    std::string path = dir.File("not-a-store.db");
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("this is not a database, but it is long enough to have a header of sorts..........", f);
    std::fclose(f);
    SetCurrentRegistry(nullptr);
    SetRegistryPath(path);
    EXPECT_NE(RegistryOpenError().find("not a settings store"), std::string::npos) << RegistryOpenError();
    HKEY key = 0;
    EXPECT_FALSE(OpenConfigKey(&key, KEY_READ, ""));
    EXPECT_FALSE(CreateConfigKey(""));
    ConfigKey scoped;
    EXPECT_FALSE(scoped.Open(KEY_READ, "\\Cache"));
    EXPECT_TRUE(m_presenter.messages.empty()) << m_presenter.messages[0].text;
    SetRegistryPath("");
}

} // namespace
