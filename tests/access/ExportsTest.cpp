/*
 * Checks the helper library from outside, as a host that loads it by name would. The table
 * kExports supplies the names, ExportedSymbolName turns each into its ELF symbol, and dlsym looks
 * that up in the library built next to the tests. The last test calls three console functions
 * through the pointers found this way and checks the buffers they fill.
 */
#include "access/ExportNames.h"
#include "tests/common/TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vector>

using namespace hlp;

namespace {

TEST(HlpExports, DecoratedNamesMapToElfSymbols) {
    EXPECT_EQ(platform::ExportedSymbolName("_StopService@0"), "_StopService_0");
    EXPECT_EQ(platform::ExportedSymbolName("_ISMChangeServiceState@16"), "_ISMChangeServiceState_16");
    EXPECT_EQ(platform::ExportedSymbolName("WiseGetConfig"), "WiseGetConfig");
    // A fixed count makes adding or dropping an export a deliberate change here too.
    EXPECT_EQ(std::size(kExports), 24u);
}

TEST(HlpExports, TheLibraryExportsEveryNameAndNothingOfItsCore) {
    std::string path = testing_support::BinDir() + "/" + std::string(kHelperLibraryFile);
    // RTLD_NOW resolves all functions while loading, so an undefined one fails here and not at a
    // later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const auto& e : kExports)
        EXPECT_NE(dlsym(library, platform::ExportedSymbolName(e.name).c_str()), nullptr) << e.name;
    // These are mangled C++ names. They must follow a change of the function's signature, or the
    // lookup fails for the wrong reason and the check proves nothing.
    EXPECT_EQ(dlsym(library, "_ZN3hlp17GetScriptVariableEPKNS_22InstallerVariableBlockEPKcPcm"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN8platform15CurrentRegistryEv"), nullptr);
    dlclose(library);
}

TEST(HlpExports, TheConsoleCopiesAnswerAsTheConsoleEntryPointsDo) {
    std::string path = testing_support::BinDir() + "/" + std::string(kHelperLibraryFile);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Query = std::uint32_t (*)(void*);
    using Discover = std::uint32_t (*)(void*, const std::uint32_t*, std::uint32_t*);
    using Configure = std::uint32_t (*)(void*, std::uint32_t, const char16_t*);
    auto query = reinterpret_cast<Query>(dlsym(library, platform::ExportedSymbolName("_ISMQueryServiceInfo@4").c_str()));
    auto discover = reinterpret_cast<Discover>(dlsym(library, platform::ExportedSymbolName("_ISMDiscoverServers@12").c_str()));
    auto configure = reinterpret_cast<Configure>(dlsym(library, platform::ExportedSymbolName("_ISMConfigureServers@12").c_str()));
    ASSERT_TRUE(query && discover && configure);

    std::vector<std::uint8_t> info(184, 0xEE);
    // The first four bytes hold the structure's size, 184, in little-endian order. The 0xEE filler
    // shows which bytes were really written.
    info[0] = 184, info[1] = info[2] = info[3] = 0;
    EXPECT_EQ(query(info.data()), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(info.begin() + 4, info.begin() + 12),
              testing_support::Hex("03 00 00 00 07 01 00 00"));
    EXPECT_EQ(std::vector<std::uint8_t>(info.begin() + 40, info.begin() + 44),
              testing_support::Hex("4E 00 6F 00")); // "No"

    std::vector<std::uint8_t> server(1036, 0xEE);
    // One byte less than needed: the call returns the required 1036, still reports one server and
    // leaves the buffer alone.
    std::uint32_t size = 1035, count = 0;
    EXPECT_EQ(discover(server.data(), &size, &count), 1036u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(server[4], 0xEE);
    EXPECT_EQ(configure(nullptr, 0, nullptr), 0u);
    dlclose(library);
}

} // namespace
