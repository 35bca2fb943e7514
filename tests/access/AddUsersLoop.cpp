// Calls NorvoHlp's WiseAddLocalUser COUNT times on the store at STORE, adding PREFIX0..PREFIXn, as
// a script that adds users one by one does; two of these at once show whether updates get lost.
// Usage: hlp_add_users LIBRARY STORE PREFIX COUNT

#include "tests/access/TestBlock.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    setenv("NORVO_REGISTRY", argv[2], 1);
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto add = reinterpret_cast<int (*)(hlp::InstallerVariableBlock*)>(dlsym(library, "WiseAddLocalUser"));
    if (!add)
        return 1;
    int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
        hlp_test::TestBlock block{{"LOCALUSER", argv[3] + std::to_string(i)}, {"LOCALUSERPASS", "pw"}};
        if (add(block.Get()) != 0)
            return 1;
    }
    dlclose(library);
    return 0;
}
