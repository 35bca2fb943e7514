// The loader of the libraries the system loads by name: only from the folder of the binary that
// asks, never from the current folder, also when that binary's folder cannot be found.

#include "platform/SystemLibrary.h"

#include "tests/common/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace platform;

std::string NoPath(const void*) {
    return {};
}
std::string BareName(const void*) {
    return "librasapi32.so"; // a name without a folder, as a loader may report it
}
std::string& FakeProgram() {
    static std::string path;
    return path;
}
std::string InFakeProgramsFolder(const void*) {
    return FakeProgram();
}

class SystemLibraryTest : public ::testing::Test {
protected:
    // A copy of the dial-up stand-in in a folder that is also the current one.
    void SetUp() override {
        fs::copy_file(testing_support::BinDir() + "/librasapi32.so", m_dir.Path() / "librasapi32.so");
        m_previous = fs::current_path();
        fs::current_path(m_dir.Path());
    }
    void TearDown() override { fs::current_path(m_previous); }

    testing_support::TempDir m_dir;
    fs::path m_previous;
};

TEST_F(SystemLibraryTest, AFolderThatCannotBeFoundLoadsNothing) {
    const void* here = reinterpret_cast<const void*>(&NoPath);
    for (ModulePathFinder finder : {&NoPath, &BareName}) {
        ScopedModulePathFinder lost(finder);
        EXPECT_EQ(ModuleDirectory(here), "");
        SystemLibrary library;
        EXPECT_FALSE(library.Load("rasapi32.dll", here)) << "not from the current folder";
        EXPECT_EQ(library.Error(), ERROR_MOD_NOT_FOUND);
    }
    // The same copy loads once the binary's folder is known to be that folder.
    FakeProgram() = (m_dir.Path() / "program").string();
    ScopedModulePathFinder found(&InFakeProgramsFolder);
    EXPECT_EQ(ModuleDirectory(here), m_dir.Path().string());
    SystemLibrary library;
    EXPECT_TRUE(library.Load("rasapi32.dll", here));
    EXPECT_NE(library.Find<void (*)()>("RasEnumEntriesA"), nullptr);
}

TEST(ModuleDirectory, TheFolderOfAPathWithoutItsSlash) {
    const void* here = reinterpret_cast<const void*>(&NoPath);
    FakeProgram() = "/usr/lib/norvo/libZelta.so";
    ScopedModulePathFinder fake(&InFakeProgramsFolder);
    EXPECT_EQ(ModuleDirectory(here), "/usr/lib/norvo");
    FakeProgram() = "/norvo";
    EXPECT_EQ(ModuleDirectory(here), "/");
}

} // namespace
