#include <gtest/gtest.h>

#include <dlfcn.h>

#include "access/ExportNames.h"
#include "tests/common/TestSupport.h"

using namespace hlp;

namespace {

TEST(HlpExports, DecoratedNamesMapToElfSymbols) {
    EXPECT_EQ(ElfExportName("_StopService@0"), "_StopService_0");
    EXPECT_EQ(ElfExportName("_ISMChangeServiceState@16"), "_ISMChangeServiceState_16");
    EXPECT_EQ(ElfExportName("WiseGetConfig"), "WiseGetConfig");
    EXPECT_EQ(std::size(kExports), 24u);
}

TEST(HlpExports, TheLibraryExportsEveryNameAndNothingOfItsCore) {
    std::string path = testing_support::BinDir() + "/" + std::string(kHelperLibraryFile);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const auto& e : kExports)
        EXPECT_NE(dlsym(library, ElfExportName(e.name).c_str()), nullptr) << e.name;
    EXPECT_EQ(dlsym(library, "_ZN3hlp17GetScriptVariableEPKNS_22InstallerVariableBlockEPKcPcm"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN8platform15CurrentRegistryEv"), nullptr);
    dlclose(library);
}

} // namespace
